#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds SPC file images byte by byte for the tests: a header whose fields are set at their
// offsets, then whatever the test appends (subheaders, X and Y values, log blocks). It knows
// nothing of the reader, so a test states every byte it means.
namespace pellix::test {

struct Sub {
  uint8_t flags = 0;
  int8_t exponent = 0;
  uint16_t index = 0;
  float z = 0.0f;
  int32_t points = 0;
};

class SpcImage {
 public:
  // A new-form header (512 bytes, fversn 0x4B) or, with `oldForm`, the old 256-byte header
  // (fversn 0x4D); every other byte zero.
  explicit SpcImage(bool oldForm = false);

  // Header fields, little-endian, at absolute offsets.
  SpcImage& u8(size_t offset, uint8_t value);
  SpcImage& u16(size_t offset, uint16_t value);
  SpcImage& i32(size_t offset, int32_t value);
  SpcImage& f32(size_t offset, float value);
  SpcImage& f64(size_t offset, double value);
  SpcImage& text(size_t offset, const std::string& text);

  // New-form header fields by name.
  SpcImage& flags(uint8_t ftflgs) { return u8(0, ftflgs); }
  SpcImage& exponent(int8_t fexp) { return u8(3, static_cast<uint8_t>(fexp)); }
  SpcImage& points(int32_t fnpts) { return i32(4, fnpts); }
  SpcImage& range(double first, double last) { return f64(8, first).f64(16, last); }
  SpcImage& spectra(int32_t fnsub) { return i32(24, fnsub); }
  SpcImage& units(uint8_t fxtype, uint8_t fytype) { return u8(28, fxtype).u8(29, fytype); }
  SpcImage& logOffset(int32_t flogoff) { return i32(248, flogoff); }

  // Appended after what is there.
  SpcImage& subheader(const Sub& sub);
  SpcImage& floats(const std::vector<float>& values);
  SpcImage& ints32(const std::vector<int32_t>& values);
  SpcImage& ints16(const std::vector<int16_t>& values);
  SpcImage& raw(const std::vector<uint8_t>& bytes);
  // A log block at the current end: its 64-byte header (logsizd, logsizm, logtxto, logbins as
  // a writer makes them), the data bytes and the text; flogoff points at it.
  SpcImage& log(const std::vector<uint8_t>& data, const std::string& text);
  // A log header with the given fields at the current end (no data or text appended).
  SpcImage& logHeader(int32_t logsizd, int32_t logtxto, int32_t logbins, int32_t logdsks = 0);

  size_t size() const { return bytes_.size(); }
  SpcImage& truncate(size_t size);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The 32-bit value of `n` stored with its high 16-bit word first (old files).
int32_t wordSwapped(int32_t n);

}  // namespace pellix::test
