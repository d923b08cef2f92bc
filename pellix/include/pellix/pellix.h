#pragma once
// IPellixCom, its enumerations and the identifiers (IID_IPellixCom, CLSID_PellixCom,
// LIBID_PELLIXLib) as widl generates them from pellix.idl, over the platform's COM
// declarations. One source file of a client includes pellix/pellix_idl_i.c, which defines
// the identifiers.
#include "pellix/com_base.h"
#include "pellix/pellix_idl.h"
