#pragma once

#include <cstdint>
#include <string>

// What orvlib needs of the operating system. One source file per platform implements it.
namespace orv::platform {

// The system's message text for an error code, in the user's language. A code the system
// has no text for gives "Unknown error <code>".
std::string systemMessage(uint32_t errorCode);

}  // namespace orv::platform
