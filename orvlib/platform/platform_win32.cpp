/*
 * Turns a Windows error code into the system's text for it, or into a text holding the number when
 * there is none.
 */
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace orv::platform {

namespace {
struct LocalBuffer {
  char* text = nullptr;
  ~LocalBuffer() { if (text != nullptr) LocalFree(text); }
};
}  // namespace

std::string systemMessage(uint32_t errorCode) {
  LocalBuffer message;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&message.text), 0, nullptr);
  if (length == 0 || message.text == nullptr) return "Unknown error " + std::to_string(errorCode);
  // The text is copied before message goes out of scope and frees it.
  return std::string(message.text, length);
}

}  // namespace orv::platform
