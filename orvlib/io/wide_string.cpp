/*
 * Converts between 8-bit text and stored 16-bit characters, checking lengths and pointers before
 * it touches memory.
 */
#include "io/wide_string.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"

namespace orv {

WideString::WideString(const char* text, int32_t length) {
  if (length < 0) throw IllegalArgumentException("length");
  if (length > 0 && text == nullptr) throw NullPointerException("text");
  chars_.resize(static_cast<size_t>(length));
  // Plain char is unsigned on some platforms; going through signed char makes 0xE9 become 0xFFE9
  // on all of them.
  for (int32_t i = 0; i < length; ++i) {
    // Sign extension is the documented widening.
    chars_[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  }
}

WideString::WideString(const uint16_t* chars, int32_t count) {
  if (count < 0) throw IllegalArgumentException("count");
  if (count > 0 && chars == nullptr) throw NullPointerException("chars");
  chars_.assign(chars, chars + count);
}

WideString WideString::fromCString(const char* text) {
  if (text == nullptr) throw NullPointerException("text");
  const size_t n = std::strlen(text);
  // Lengths are int32_t, so longer text is refused before the cast could cut its size.
  if (n > static_cast<size_t>(INT32_MAX)) throw IllegalArgumentException("text");
  return WideString(text, static_cast<int32_t>(n));
}

uint16_t WideString::charAt(int32_t index) const {
  if (index < 0 || index >= length()) throw IndexOutOfBoundsException("WideString.charAt");
  return chars_[index];
}

void WideString::grow(int32_t n) {
  if (n > length()) chars_.resize(static_cast<size_t>(n), 0);
}

int32_t WideString::copyOut(char* buffer, int32_t bufferLength) const {
  if (bufferLength < 0) throw IllegalArgumentException("bufferLength");
  // Asks for the length only, so a null buffer is accepted here.
  if (bufferLength == 0) return length();
  if (buffer == nullptr) throw NullPointerException("buffer");
  const int32_t m = std::min(bufferLength, length());
  for (int32_t i = 0; i < m; ++i) buffer[i] = static_cast<char>(chars_[i] & 0xFF);
  // The NUL comes on top of bufferLength: with 3 and a longer text it lands in buffer[3], so the
  // buffer needs bufferLength + 1 bytes.
  buffer[m] = '\0';
  return length();
}

}  // namespace orv
