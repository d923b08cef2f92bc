# Cross-compiles for 32-bit Windows (x86) with Debian's mingw-w64 (posix threading model).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLE i686-w64-mingw32)
# Floating point in SSE2 registers, as MSVC does by default: a double is computed as a double
# (the x87 unit keeps 80 bits between steps), so both bitnesses give the same values. Windows
# keeps the stack 4-byte aligned on x86, so functions called from other code align their own
# when SSE needs it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
