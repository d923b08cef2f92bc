// orvtool: the command-line tool over orvlib and pellix.
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "error.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  orvtool::Context context(std::cout, std::cerr, orvtool::platform::standardErrorIsTerminal());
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
