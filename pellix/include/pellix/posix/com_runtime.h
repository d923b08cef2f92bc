#pragma once
// The runtime functions of COM and OLE Automation that the component calls, with the
// behaviour of their Windows namesakes. A Linux client needs the BSTR functions and
// GetErrorInfo as well, so the module exports those (and only those).
#include <cstddef>

#include "pellix/posix/com_interfaces.h"

extern "C" {

// BSTR: a 32-bit byte length, the UTF-16 code units, a terminating zero; the BSTR points at
// the first code unit. A null BSTR is the empty text.
[[gnu::visibility("default")]] BSTR SysAllocString(const OLECHAR* text);
[[gnu::visibility("default")]] BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
[[gnu::visibility("default")]] UINT SysStringLen(BSTR text);
[[gnu::visibility("default")]] void SysFreeString(BSTR text);

// Error information of the calling thread.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller (S_OK) and clears it; S_FALSE
// and null when there is none.
[[gnu::visibility("default")]] HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// The ProgID registered for a class, allocated with CoTaskMemAlloc; REGDB_E_CLASSNOTREG
// when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its terminator; the number of characters
// written including the terminator, or 0 when `capacity` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

}  // extern "C"
