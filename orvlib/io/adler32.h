#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Adler-32 accumulator; the value is handled as a 64-bit integer whose upper half is 0.
class Adler32 {
 public:
  // Adds `length` bytes starting at b[offset]; returns the new value. The buffer's own
  // size is the caller's to check.
  int64_t update(const uint8_t* b, int32_t offset, int32_t length);
  int64_t getValue() const { return value_; }
  void reset() { value_ = 1; }

 private:
  int64_t value_ = 1;
};

// The Adler-32 of `length` more bytes after a running value. The build picks the library
// that computes it: libdeflate where it is found, zlib otherwise.
uint32_t adler32Sum(uint32_t value, const uint8_t* bytes, size_t length);

}  // namespace orv
