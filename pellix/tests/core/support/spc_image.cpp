/*
 * Builds a file image in one byte vector, with methods that return the image so that calls chain.
 * Numbers and text go through put, which writes at an offset and grows the vector as needed; to
 * append, a method passes the current size as the offset. A log call stores the current end in the
 * header, so it belongs after the spectra.
 */
#include "support/spc_image.h"

#include <cstring>

namespace pellix::test {

namespace {

// Writes the low `width` bytes, lowest first: 0x4B03 with width 2 gives 03 4B. A gap before
// `offset` is filled with zeros.
void put(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width) {
  if (bytes.size() < offset + width) bytes.resize(offset + width, 0);
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

template <typename T>
uint64_t bitsOf(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

}  // namespace

SpcImage::SpcImage(bool oldForm) : bytes_(oldForm ? 256 : 512, 0) {
  bytes_[1] = oldForm ? 0x4D : 0x4B;
}

SpcImage& SpcImage::u8(size_t offset, uint8_t value) {
  put(bytes_, offset, value, 1);
  return *this;
}
SpcImage& SpcImage::u16(size_t offset, uint16_t value) {
  put(bytes_, offset, value, 2);
  return *this;
}
SpcImage& SpcImage::i32(size_t offset, int32_t value) {
  put(bytes_, offset, static_cast<uint32_t>(value), 4);
  return *this;
}
SpcImage& SpcImage::f32(size_t offset, float value) {
  put(bytes_, offset, bitsOf(value), 4);
  return *this;
}
SpcImage& SpcImage::f64(size_t offset, double value) {
  put(bytes_, offset, bitsOf(value), 8);
  return *this;
}
SpcImage& SpcImage::text(size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    put(bytes_, offset + i, static_cast<uint8_t>(text[i]), 1);
  return *this;
}

SpcImage& SpcImage::subheader(const Sub& sub) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 32, 0);
  u8(at, sub.flags).u8(at + 1, static_cast<uint8_t>(sub.exponent)).u16(at + 2, sub.index);
  f32(at + 4, sub.z).i32(at + 16, sub.points);
  return *this;
}

SpcImage& SpcImage::floats(const std::vector<float>& values) {
  for (float v : values) f32(bytes_.size(), v);
  return *this;
}
SpcImage& SpcImage::ints32(const std::vector<int32_t>& values) {
  for (int32_t v : values) i32(bytes_.size(), v);
  return *this;
}
SpcImage& SpcImage::ints16(const std::vector<int16_t>& values) {
  for (int16_t v : values) u16(bytes_.size(), static_cast<uint16_t>(v));
  return *this;
}
SpcImage& SpcImage::raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

SpcImage& SpcImage::log(const std::vector<uint8_t>& data, const std::string& text) {
  // With no data and the text "log" the size is 64 + 0 + 3 = 67, and the text starts at 64.
  const auto size = static_cast<int32_t>(64 + data.size() + text.size());
  logHeader(size, static_cast<int32_t>(64 + data.size()), static_cast<int32_t>(data.size()));
  raw(data);
  // `this->` is needed because the parameter `text` hides the method.
  return this->text(bytes_.size(), text);
}

SpcImage& SpcImage::logHeader(int32_t logsizd, int32_t logtxto, int32_t logbins, int32_t logdsks) {
  const size_t at = bytes_.size();
  logOffset(static_cast<int32_t>(at));
  bytes_.resize(at + 64, 0);
  // Rounds up to whole blocks of 4096 bytes: 67 gives 4096 and 4097 gives 8192. The sum is made in
  // 64 bits, so a size near the int32_t limit does not overflow it.
  const auto rounded =
      static_cast<int32_t>(static_cast<uint32_t>((int64_t{logsizd} + 4095) / 4096 * 4096));
  i32(at, logsizd).i32(at + 4, rounded).i32(at + 8, logtxto).i32(at + 12, logbins);
  return i32(at + 16, logdsks);
}

SpcImage& SpcImage::truncate(size_t size) {
  bytes_.resize(size);
  return *this;
}

int32_t wordSwapped(int32_t n) {
  // Unsigned, so the right shift brings in zeros for a negative number too: 0x00010002 becomes
  // 0x00020001.
  const auto u = static_cast<uint32_t>(n);
  return static_cast<int32_t>((u >> 16) | (u << 16));
}

}  // namespace pellix::test
