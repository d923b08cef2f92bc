// orvtool: the command-line tool over orvlib and pellix.
#include <iostream>

#include "app.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  orvtool::Context context(std::cout, std::cerr, orvtool::platform::standardErrorIsTerminal());
  return orvtool::run(context, argc, argv);
}
