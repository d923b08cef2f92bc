#pragma once
// The COM and Win32 declarations pellix uses come from the system on Windows.
#ifndef NOMINMAX
#define NOMINMAX  // keeps std::min and std::max usable
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
