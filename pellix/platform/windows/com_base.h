#pragma once
// The COM and Win32 declarations pellix uses come from the system on Windows.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
