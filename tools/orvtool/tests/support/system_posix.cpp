/*
 * Wraps mkfifo, which also fails when the path already exists, and two fixed answers.
 */
#include <sys/stat.h>

#include "support/system.h"

namespace orvtool::test {

bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::string deviceName() { return "/dev/null"; }

bool ansiCodePageHolds(const std::string&) { return true; }

}  // namespace orvtool::test
