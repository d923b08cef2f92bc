#pragma once
// The runtime functions of COM and OLE Automation that the component calls, with the
// behaviour of their Windows namesakes. A Linux client needs the BSTR functions and
// GetErrorInfo as well, so the module exports those (and only those): they are declared
// with its entry points.
#include <cstddef>

#include "pellix/entry_points.h"
#include "pellix/posix/com_interfaces.h"

extern "C" {

// Error information of the calling thread (GetErrorInfo takes it).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);

// The ProgID registered for a class, allocated with CoTaskMemAlloc; REGDB_E_CLASSNOTREG
// when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its terminator; the number of characters
// written including the terminator, or 0 when `capacity` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

}  // extern "C"
