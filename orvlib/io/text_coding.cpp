/*
 * Turns the characters of a WideString into raw field bytes, either two per character with a fill
 * or one low byte each with closing NULs.
 */
#include "io/text_coding.h"

#include <algorithm>
#include <cstring>

#include "coding/little_endian.h"

namespace orv::coding {

void encodeChars(uint8_t* destination, const WideString& string, int32_t count, uint16_t fill) {
  const int32_t total = charsFieldLength(string, count);
  const int32_t taken = std::min(total, string.length());
  little_endian::storeArray(destination, string.data(), static_cast<size_t>(taken));
  // For "ab" with count 4, the fill goes to byte offsets 4 and 6.
  for (int32_t i = taken; i < total; ++i)
    little_endian::store<uint16_t>(destination + 2 * static_cast<size_t>(i), fill);
}

void encodeAsciiField(uint8_t* destination, const WideString& string, int32_t fieldLength) {
  // fieldLength must be at least 1. In 4 bytes, "ABCD" keeps 3 characters and one NUL.
  const int32_t taken = string.length() < fieldLength ? string.length() : fieldLength - 1;
  for (int32_t i = 0; i < taken; ++i)
    destination[i] = static_cast<uint8_t>(string.data()[i] & 0xFF);
  std::memset(destination + taken, 0, static_cast<size_t>(fieldLength - taken));
}

}  // namespace orv::coding
