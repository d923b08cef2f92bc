#pragma once

#include <cstddef>
#include <cstdint>

// How the Y values of one spectrum are stored, their decoding and their encoding.
namespace pellix::spc {

struct YEncoding {
  int exponent = 0;          // signed; kFloatExponent: 4-byte floats
  bool sixteenBit = false;   // 2-byte integers: Y = n * 2^exponent / 2^16
  bool wordSwapped = false;  // 4-byte integers with the high 16-bit word first (old files)

  bool isFloat() const;
  size_t width() const { return sixteenBit ? 2 : 4; }
};

// The encoding of a spectrum: its exponent is the subheader's subexp in a multifile, else
// the header's fexp; TSPREC makes integers 16-bit. Old files of layout 101 store 32-bit
// integers word-swapped.
YEncoding yEncodingOf(const uint8_t* header, const uint8_t* subheader, bool multifile, bool oldFormat);

// Decodes `count` values of `encoding` from `bytes` (count * width bytes) into `out`.
void decodeYValues(const uint8_t* bytes, size_t count, const YEncoding& encoding, double* out);

// Encodes `count` values into `out` (count * width bytes), the inverse of decoding: floats
// to the nearest float; integers as Y * 2^16 / 2^e (16-bit) or Y * 2^32 / 2^e (32-bit)
// truncated toward zero, so that a value decoded from an integer gives that integer back.
// Integers beyond the width take the nearest value it holds, NaN gives 0.
void encodeYValues(const double* values, size_t count, const YEncoding& encoding, uint8_t* out);

// The float nearest to `value` (infinity beyond the float range, as IEEE rounding has it).
float nearestFloat(double value);

}  // namespace pellix::spc
