#pragma once
/* The functions the module exports, for C and C++ clients. On Windows the system headers
   declare the entry points (a client reaches them through COM activation or GetProcAddress).
   On Linux, libpellix.so exports them and, as no COM runtime or clipboard is there to take
   them from, the BSTR functions, GetErrorInfo and the four calls of its own clipboard. */
#ifdef _WIN32
#include <objbase.h>
#include <olectl.h>

/* Registration for the calling user alone ("user") or for every user ("machine", or no
   command line), as regsvr32 /n /i:user calls it; as shlwapi.h declares it. */
STDAPI DllInstall(BOOL install, LPCWSTR commandLine);
#else
#include "pellix/posix/com_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PELLIX_EXPORT __attribute__((visibility("default")))

typedef struct IErrorInfo IErrorInfo;

/* The entry points of an in-process server, as on Windows. */
PELLIX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
PELLIX_EXPORT HRESULT DllCanUnloadNow(void);
PELLIX_EXPORT HRESULT DllRegisterServer(void);
PELLIX_EXPORT HRESULT DllUnregisterServer(void);
/* Registers (install nonzero) or unregisters the component: commandLine "user" for the
   calling user alone, "machine", null or empty for every user, both in the process's own
   registry; E_INVALIDARG, changing nothing, for any other. */
PELLIX_EXPORT HRESULT DllInstall(BOOL install, const OLECHAR* commandLine);

/* BSTR: a 32-bit byte length, the UTF-16 code units, a terminating zero; the BSTR points at
   the first code unit. A null BSTR is the empty text. */
PELLIX_EXPORT BSTR SysAllocString(const OLECHAR* text);
PELLIX_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
PELLIX_EXPORT UINT SysStringLen(BSTR text);
PELLIX_EXPORT void SysFreeString(BSTR text);

/* Hands the calling thread's error information to the caller (S_OK) and clears it; S_FALSE
   and null when there is none. */
PELLIX_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

/* The process's own clipboard, where CopyToClipboard puts its text (Linux has none that a
   library could use without a display): plain 8-bit text, open to one thread at a time, with
   the behaviour of the Windows calls of the same names. */
#define CF_TEXT 1
/* Opens the clipboard for the calling thread; nonzero on success, 0 while another thread
   holds it open. `owner` is not used (Windows' owner window). */
PELLIX_EXPORT BOOL OpenClipboard(void* owner);
/* Closes the clipboard that the calling thread holds open; 0 when it holds it not. */
PELLIX_EXPORT BOOL CloseClipboard(void);
/* Removes the text; the calling thread must hold the clipboard open. */
PELLIX_EXPORT BOOL EmptyClipboard(void);
/* The text as NUL-terminated 8-bit text owned by the clipboard, valid until it changes or is
   closed, for `format` CF_TEXT; null when there is none, or the calling thread does not hold
   the clipboard open. (On Windows the handle is locked with GlobalLock instead.) */
PELLIX_EXPORT void* GetClipboardData(UINT format);

#undef PELLIX_EXPORT

#ifdef __cplusplus
}
#endif
#endif
