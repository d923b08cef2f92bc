#pragma once
// Stand-in for the system header of this name, included by the code widl generates.
#include "pellix/com_base.h"
