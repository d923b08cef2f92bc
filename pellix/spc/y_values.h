#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coding/little_endian.h"
#include "spc/spc_layout.h"

// How the Y values of one spectrum are stored, their decoding and their encoding, and the
// values a spectrum holds.
namespace pellix::spc {

struct YEncoding {
  int exponent = 0;          // signed; kFloatExponent: 4-byte floats
  bool sixteenBit = false;   // 2-byte integers: Y = n * 2^exponent / 2^16
  bool wordSwapped = false;  // 4-byte integers with the high 16-bit word first (old files)

  bool isFloat() const { return exponent == kFloatExponent; }
  size_t width() const { return sixteenBit ? 2 : 4; }
  // What a stored integer is multiplied by: 2^(exponent - 16) or 2^(exponent - 32). A power
  // of two, so the product is exact.
  double scale() const;
  bool operator==(const YEncoding&) const = default;
};

// The encoding of a spectrum: its exponent is the subheader's subexp in a multifile, else
// the header's fexp; TSPREC makes integers 16-bit. Old files of layout 101 store 32-bit
// integers word-swapped.
YEncoding yEncodingOf(const uint8_t* header, const uint8_t* subheader, bool multifile,
                      bool oldFormat);

// Value `i` of stored values, one function per encoding; `scale` is the encoding's scale().
inline double floatY(const uint8_t* bytes, size_t i) {
  return little_endian::load<float>(bytes + 4 * i);
}
inline double int16Y(const uint8_t* bytes, size_t i, double scale) {
  return little_endian::load<int16_t>(bytes + 2 * i) * scale;
}
inline double int32Y(const uint8_t* bytes, size_t i, double scale) {
  return little_endian::load<int32_t>(bytes + 4 * i) * scale;
}
inline double swappedInt32Y(const uint8_t* bytes, size_t i, double scale) {
  const uint8_t* p = bytes + 4 * i;
  return (little_endian::load<int16_t>(p) * 65536.0 + little_endian::load<uint16_t>(p + 2)) * scale;
}

inline double decodeYValue(const uint8_t* bytes, size_t i, const YEncoding& encoding,
                           double scale) {
  if (encoding.isFloat()) return floatY(bytes, i);
  if (encoding.sixteenBit) return int16Y(bytes, i, scale);
  return encoding.wordSwapped ? swappedInt32Y(bytes, i, scale) : int32Y(bytes, i, scale);
}

// Decodes `count` values of `encoding` from `bytes` (count * width bytes) into `out`.
void decodeYValues(const uint8_t* bytes, size_t count, const YEncoding& encoding, double* out);

// Encodes `count` values into `out` (count * width bytes), the inverse of decoding: floats
// to the nearest float; integers as Y * 2^16 / 2^e (16-bit) or Y * 2^32 / 2^e (32-bit)
// truncated toward zero, so that a value decoded from an integer gives that integer back.
// Integers beyond the width take the nearest value it holds, NaN gives 0.
void encodeYValues(const double* values, size_t count, const YEncoding& encoding, uint8_t* out);

// The float nearest to `value` (infinity beyond the float range, as IEEE rounding has it).
float nearestFloat(double value);

// The Y values of one spectrum. Values read from a file stay in the file's bytes, in the
// file's encoding, and are decoded when asked for: opening a file then costs its own size
// and little more than reading it. Values set through the interface, or changed, are held
// as doubles.
class YValues {
 public:
  YValues() = default;
  explicit YValues(std::vector<double> values)
      : values_(std::move(values)), count_(values_.size()) {}
  // `count` values of `encoding` at `bytes`, which `owner` keeps alive.
  YValues(std::shared_ptr<const void> owner, const uint8_t* bytes, size_t count,
          const YEncoding& encoding)
      : owner_(std::move(owner)),
        stored_(bytes),
        count_(count),
        encoding_(encoding),
        scale_(encoding.scale()) {}

  size_t size() const { return count_; }
  double operator[](size_t i) const {
    return stored_ ? decodeYValue(stored_, i, encoding_, scale_) : values_[i];
  }
  // Values [first, first + count) into `out`.
  void copyTo(size_t first, size_t count, double* out) const;
  // All values as doubles.
  std::vector<double> values() const;
  // Replaces every value with size() values from `values`. Throws std::bad_alloc, changing
  // nothing, when the values were the file's.
  void assign(const double* values);
  // The stored bytes when the values are still the file's and in `encoding`, else null.
  const uint8_t* storedAs(const YEncoding& encoding) const {
    return stored_ != nullptr && encoding == encoding_ ? stored_ : nullptr;
  }

 private:
  std::vector<double> values_;         // when stored_ is null
  std::shared_ptr<const void> owner_;  // keeps stored_ alive
  const uint8_t* stored_ = nullptr;
  size_t count_ = 0;
  YEncoding encoding_;
  double scale_ = 1.0;
};

}  // namespace pellix::spc
