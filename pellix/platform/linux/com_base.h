#pragma once
// The COM declarations pellix uses, for Linux, where no COM runtime exists: our own small
// stand-in. Layouts and values are those of the binary interface, so that a client sees
// the same component as on Windows.
#include "com/types.h"
#include "com/interfaces.h"
#include "com/runtime.h"
#include "com/widl_support.h"
