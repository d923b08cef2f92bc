#pragma once
// Another program of the build, run as a process of its own: for what must happen in a
// process that then ends (a writer abandoning its container). One source file per platform
// (process_posix.cpp, process_windows.cpp).
#include <string>
#include <vector>

namespace orvtool::test {

// Runs `program`, a file name in the folder of the test program, with these arguments (UTF-8;
// on Windows passed on a wide command line) and waits for it; its exit status, or -1 when it
// could not be started or did not exit.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace orvtool::test
