#pragma once
// What the header that widl generates from the interface definition expects of the system
// headers, so that both targets compile the same generated declarations.
#include "pellix/posix/com_types.h"

// The generated header pulls in <windows.h> and <ole2.h> unless told not to.
#define COM_NO_WINDOWS_H
#define interface struct
#define MIDL_INTERFACE(id) struct
#define DECLSPEC_UUID(id)
#define DECLSPEC_SELECTANY
#define EXTERN_C extern "C"
#define __RPC_USER
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) EXTERN_C const GUID name
