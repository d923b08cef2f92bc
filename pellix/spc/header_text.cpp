/*
 * Moves text between strings and fixed-width header fields.
 */
#include "spc/header_text.h"

#include <algorithm>
#include <cstring>

namespace pellix::spc {

std::string readText(const HeaderImage& header, TextField field) {
  const char* begin = reinterpret_cast<const char*>(header.data() + field.offset);
  // Without a NUL in the field, the search stops at its end and the full width is returned.
  const char* end = std::find(begin, begin + field.width, '\0');
  return std::string(begin, end);
}

void writeText(HeaderImage& header, TextField field, const std::string& text) {
  uint8_t* begin = header.data() + field.offset;
  std::memset(begin, 0, field.width);
  // The width must be at least 1, or this unsigned subtraction wraps.
  std::memcpy(begin, text.data(), std::min(text.size(), field.width - 1));
}

}  // namespace pellix::spc
