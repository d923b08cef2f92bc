/*
 * Returns an empty optional without starting the program, which tells callers there is no
 * pseudo-terminal here.
 */
#include "support/terminal.h"

namespace orvtool::test {

std::optional<ErrorsSeen> runWithErrorsOn(ErrorStream, int, const std::string&,
                                          const std::vector<std::string>&,
                                          const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace orvtool::test
