#pragma once
// The COM declarations pellix uses. Windows supplies them itself; Linux, where no COM
// runtime exists, gets our own small stand-in (pellix/posix/), whose layouts and values are
// those of the binary interface, so that a client sees the same component as on Windows.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // keeps std::min and std::max usable
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#else
#include "pellix/posix/com_interfaces.h"
#include "pellix/posix/com_runtime.h"
#include "pellix/posix/com_types.h"
#include "pellix/posix/widl_support.h"
#endif
