/*
 * Converts Y values between their stored bytes and doubles. yEncodingOf derives the encoding from
 * header fields, and decodeYValues and encodeYValues apply it in either direction. YValues is in
 * one of two states: bytes kept in the file and decoded on request, or doubles in values_. A null
 * stored_ marks the second state, and assign moves an object from the first to the second.
 */
#include "spc/y_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "coding/little_endian.h"
#include "spc/spc_layout.h"

namespace pellix::spc {

// With exponent 4, a 16-bit integer is multiplied by 2^-12, so a stored 8192 decodes to 2.
double YEncoding::scale() const { return std::ldexp(1.0, exponent - (sixteenBit ? 16 : 32)); }

YEncoding yEncodingOf(const uint8_t* header, const uint8_t* subheader, bool multifile,
                      bool oldFormat) {
  YEncoding encoding;
  const uint8_t exponentByte = multifile ? subheader[subheader::kSubexp] : header[header::kFexp];
  // The byte is signed: 0xFF means exponent -1, not 255.
  encoding.exponent = static_cast<int8_t>(exponentByte);
  // Floats return before the flags are looked at, so sixteenBit stays false and width() stays 4
  // even when kTsprec is set.
  if (encoding.isFloat()) return encoding;
  const uint8_t flags = header[header::kFtflgs];
  encoding.sixteenBit = (flags & kTsprec) != 0;
  encoding.wordSwapped =
      oldFormat && !encoding.sixteenBit && layoutFromFlags(flags) == kLayoutEvenX;
  return encoding;
}

void decodeYValues(const uint8_t* bytes, size_t count, const YEncoding& encoding, double* out) {
  // A plain loop per encoding, which the compiler can vectorise.
  const double scale = encoding.scale();
  if (encoding.isFloat()) {
    for (size_t i = 0; i < count; ++i) out[i] = floatY(bytes, i);
  } else if (encoding.sixteenBit) {
    for (size_t i = 0; i < count; ++i) out[i] = int16Y(bytes, i, scale);
  } else if (encoding.wordSwapped) {
    for (size_t i = 0; i < count; ++i) out[i] = swappedInt32Y(bytes, i, scale);
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = int32Y(bytes, i, scale);
  }
}

void YValues::copyTo(size_t first, size_t count, double* out) const {
  if (stored_ != nullptr) {
    decodeYValues(stored_ + first * encoding_.width(), count, encoding_, out);
  } else {
    std::copy_n(values_.begin() + static_cast<std::ptrdiff_t>(first), count, out);
  }
}

std::vector<double> YValues::values() const {
  if (stored_ == nullptr) return values_;
  std::vector<double> values(count_);
  decodeYValues(stored_, count_, encoding_, values.data());
  return values;
}

void YValues::assign(const double* values) {
  if (stored_ == nullptr) {
    std::copy_n(values, count_, values_.begin());
    return;
  }
  // Copied before stored_ and owner_ are let go: if the allocation throws, the object still refers
  // to the file's bytes. count_ stays as it is.
  values_.assign(values, values + count_);
  stored_ = nullptr;
  owner_.reset();
}

namespace {

// `value` truncated toward zero into Integer, saturated; NaN gives 0.
template <typename Integer>
Integer truncated(double value) {
  constexpr double low = static_cast<double>(std::numeric_limits<Integer>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<Integer>::max());
  // NaN is caught first because it would fail both comparisons below. Those must precede the cast,
  // as C++ leaves converting an out-of-range double undefined; 40000 as int16_t gives 32767.
  if (std::isnan(value)) return 0;
  if (value <= low) return std::numeric_limits<Integer>::min();
  if (value >= high) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

}  // namespace

float nearestFloat(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  // Beyond the float range a plain cast would be undefined in C++, so the rounding is done by
  // hand. NaN fails this comparison and goes through the cast at the end.
  if (std::fabs(value) > largest) {
    // Halfway between the largest float and 2^128 rounds to infinity (ties to even).
    const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::fabs(value) < halfway) return static_cast<float>(std::copysign(largest, value));
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
  }
  return static_cast<float>(value);
}

void encodeYValues(const double* values, size_t count, const YEncoding& encoding, uint8_t* out) {
  if (encoding.isFloat()) {
    for (size_t i = 0; i < count; ++i)
      little_endian::store<float>(out + 4 * i, nearestFloat(values[i]));
    return;
  }
  // The scale is a power of two, so scaling a decoded value back is exact.
  if (encoding.sixteenBit) {
    // The inverse of scale(): with exponent 4 the factor is 2^12, which turns 2 back into 8192.
    const double scale = std::ldexp(1.0, 16 - encoding.exponent);
    for (size_t i = 0; i < count; ++i)
      little_endian::store<int16_t>(out + 2 * i, truncated<int16_t>(values[i] * scale));
    return;
  }
  const double scale = std::ldexp(1.0, 32 - encoding.exponent);
  for (size_t i = 0; i < count; ++i)
    little_endian::store<int32_t>(out + 4 * i, truncated<int32_t>(values[i] * scale));
}

}  // namespace pellix::spc
