#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// An independent decoder of container files for the tests: it reads the bytes as the format
// lays them out, without any of the library's code.
namespace orv::test {

inline int64_t i64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | b.at(at + k);
  return static_cast<int64_t>(v);
}
inline int32_t i32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | b.at(at + k);
  return static_cast<int32_t>(v);
}
inline double f64(const std::vector<uint8_t>& b, size_t at) {
  const int64_t bits = i64(b, at);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}
inline void put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k)
    b.at(at + k) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
inline void put64(std::vector<uint8_t>& b, size_t at, int64_t v) {
  for (int k = 0; k < 8; ++k)
    b.at(at + k) = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k));
}
inline int64_t adler(const std::vector<uint8_t>& b, size_t from, size_t length) {
  return static_cast<int64_t>(adler32(1, b.data() + from, static_cast<uInt>(length)));
}
// A fixed text field of `chars` 16-bit units, low bytes, trailing blanks kept.
inline std::string field(const std::vector<uint8_t>& b, size_t at, int chars) {
  std::string s;
  for (int k = 0; k < chars; ++k) s += static_cast<char>(b.at(at + 2 * k));
  return s;
}

// Header offsets of the numbers.
enum HeaderField : size_t {
  kFlags = 424,
  kNbrSubfiles = 428,
  kReserved = 432,
  kHeaderDirOffset = 440,
  kSubfileDirOffset = 448,
  kHeaderBlockOffset = 456,
  kFirstSubfileOffset = 464,
  kTableOffset = 472,
  kHeaderDirSize = 480,
  kSubfileDirSize = 484,
  kHeaderBlockSize = 488,
  kTableSize = 492,
  kHeaderChecksum = 496,
};

inline void fixHeaderChecksum(std::vector<uint8_t>& b) {
  put64(b, kHeaderChecksum, adler(b, 0, 496));
}

// The directory region runs from the header directory to the checksum at the end.
inline void fixDirectoryChecksum(std::vector<uint8_t>& b) {
  const size_t start = static_cast<size_t>(i64(b, kHeaderDirOffset));
  put64(b, b.size() - 8, adler(b, start, b.size() - 8 - start));
}

}  // namespace orv::test
