// Definitions of the identifiers declared by the generated interface header.
#include "com_base.h"
#include "pellix_idl_i.c"
