#pragma once
// The command line: parses the arguments, runs the command and returns the exit status.
// Every failure ends here as a message on the error stream; nothing is thrown out.
#include "context.h"

namespace orvtool {

int run(Context& context, int argc, const char* const* argv);

}  // namespace orvtool
