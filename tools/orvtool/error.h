#pragma once
#include <stdexcept>
#include <string>

namespace orvtool {

// Exit statuses: 1 is kept for a container that verify found faulty.
enum ExitStatus : int { kSuccess = 0, kFaultFound = 1, kFailure = 2 };

// A failure the user can act on (a bad argument, a file that cannot be read): its message is
// printed as it stands and the tool exits with kFailure.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvtool
