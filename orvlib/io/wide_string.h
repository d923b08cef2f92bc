#pragma once

#include <cstdint>
#include <vector>

namespace orv {

// The library's own text: a signed 32-bit length and 16-bit characters, no terminator.
// 8-bit text is widened by sign extension (0x80..0xFF become 0xFF80..0xFFFF) and handed
// back as the low byte of each character, so every byte survives the round trip.
class WideString {
 public:
  WideString() = default;
  // From 8-bit text of `length` bytes.
  WideString(const char* text, int32_t length);
  // From `count` 16-bit characters.
  WideString(const uint16_t* chars, int32_t count);
  // From NUL-terminated 8-bit text; the caller has checked it is not null.
  static WideString fromCString(const char* text);

  int32_t length() const { return static_cast<int32_t>(chars_.size()); }
  bool isEmpty() const { return chars_.empty(); }
  uint16_t charAt(int32_t index) const;  // IndexOutOfBoundsException outside 0..length-1
  const uint16_t* data() const { return chars_.data(); }
  bool equals(const WideString& other) const { return chars_ == other.chars_; }
  bool operator==(const WideString& other) const { return equals(other); }
  // Grows to at least n characters (new ones are 0); the length becomes n when it was smaller.
  void grow(int32_t n);

  // The text-out rule of the C interface: with bufferLength 0 nothing is written;
  // otherwise min(bufferLength, length) low bytes and a NUL are written. Returns length.
  int32_t copyOut(char* buffer, int32_t bufferLength) const;

 private:
  std::vector<uint16_t> chars_;
};

}  // namespace orv
