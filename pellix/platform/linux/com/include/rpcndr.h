#pragma once
// Stand-in for the system header of this name, included by the code widl generates.
#include "com_base.h"
