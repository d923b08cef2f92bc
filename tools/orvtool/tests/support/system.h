#pragma once
// What the tests need of the operating system besides processes: special files, and whether a
// name survives the ANSI code page. One source file per platform (system_posix.cpp,
// system_windows.cpp).
#include <string>

namespace orvtool::test {

// Makes a FIFO at `path`; false where the system has none in its file system (Windows).
bool makeFifo(const std::string& path);

// A device that any program may name: /dev/null, NUL.
std::string deviceName();

// Whether a UTF-8 name reads back unchanged from the ANSI code page (always on Linux, where
// names are bytes).
bool ansiCodePageHolds(const std::string& name);

}  // namespace orvtool::test
