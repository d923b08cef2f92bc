#pragma once
// IPellixCom, its enumerations and the identifiers (IID_IPellixCom, CLSID_PellixCom,
// LIBID_PELLIXLib) as widl generates them from pellix.idl, over the platform's COM
// declarations.
#include "com_base.h"
#include "pellix_idl.h"
