// Definitions of the identifiers declared by the generated interface header.
#include "pellix/com_base.h"
#include "pellix/pellix_idl_i.c"
