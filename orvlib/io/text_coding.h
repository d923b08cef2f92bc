#pragma once

#include <cstdint>

#include "io/wide_string.h"

// Encodings of text shared by the data streams and the data arrays. Callers check the
// room first; these only move bytes.
namespace orv::coding {

// Characters a chars field of `count` holds: `count`, or the whole string for 0.
inline int32_t charsFieldLength(const WideString& string, int32_t count) {
  return count > 0 ? count : string.length();
}

// The first characters of the string (all of them for count 0), each low byte first, then
// `fill` up to the field's length.
void encodeChars(uint8_t* destination, const WideString& string, int32_t count, uint16_t fill);

// A field of `fieldLength` bytes: at most fieldLength - 1 low bytes, then NULs.
void encodeAsciiField(uint8_t* destination, const WideString& string, int32_t fieldLength);

}  // namespace orv::coding
