// orvtool: the command-line tool over orvlib and pellix.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "error.h"
#include "platform/platform.h"

namespace {

// ORVTOOL_PROGRESS_DELAY_MS (milliseconds, for the tool's tests) replaces the second that
// work runs before its bar appears.
orvtool::ProgressSettings progressSettings() {
  orvtool::ProgressSettings settings;
  settings.draw = orvtool::platform::standardErrorIsTerminal();
  settings.columns = orvtool::platform::standardErrorColumns();
  if (const char* delay = std::getenv("ORVTOOL_PROGRESS_DELAY_MS")) {
    int milliseconds = 0;
    const char* end = delay + std::strlen(delay);
    const auto [at, error] = std::from_chars(delay, end, milliseconds);
    if (error == std::errc() && at == end && milliseconds >= 0)
      settings.delay = std::chrono::milliseconds(milliseconds);
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  // What goes to standard output is byte for byte what a file of the same name would hold.
  orvtool::platform::useBinaryStandardOutput();
  orvtool::Context context(std::cout, std::cerr, progressSettings(),
                           orvtool::platform::standardOutputIsTerminal());
  std::vector<std::string> arguments;
  try {
    arguments = orvtool::platform::arguments(argc, argv);
  } catch (const orvtool::ToolError& e) {
    context.err << "orvtool: " << e.what() << '\n';
    return orvtool::kFailure;
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return orvtool::run(context, static_cast<int>(pointers.size()), pointers.data());
}
