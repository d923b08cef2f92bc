#pragma once
// The tool run as a process of its own with its error stream on a pseudo-terminal, where it
// draws progress bars, or on a pipe, where it must not. One source file per platform
// (terminal_posix.cpp, terminal_windows.cpp).
#include <optional>
#include <string>
#include <vector>

namespace orvtool::test {

enum class ErrorStream { kTerminal, kPipe };

struct ErrorsSeen {
  int status = -1;
  std::string text;  // all the program wrote to its error stream
};

// Runs `program`, a file name in the folder of the test program, with these arguments and
// these NAME=value settings added to its environment, its error stream on `stream` (a
// terminal `columns` wide) and its output stream on the null device; none where the system
// has no pseudo-terminals (Windows).
std::optional<ErrorsSeen> runWithErrorsOn(ErrorStream stream, int columns,
                                          const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment);

}  // namespace orvtool::test
