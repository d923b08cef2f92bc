#include <cstring>
#include <string>

#include "platform/platform.h"

namespace orv::platform {

namespace {
// The GNU and the XSI strerror_r differ in their result; both are handled.
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* messageFrom(const char* result, const char*) { return result; }
}  // namespace

std::string systemMessage(uint32_t errorCode) {
  char buffer[256] = {};
  const char* text = messageFrom(strerror_r(static_cast<int>(errorCode), buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errorCode);
  return text;
}

}  // namespace orv::platform
