#include "spc/y_values.h"

#include <cmath>

#include "spc/little_endian.h"
#include "spc/spc_layout.h"

namespace pellix::spc {

bool YEncoding::isFloat() const { return exponent == kFloatExponent; }

YEncoding yEncodingOf(const uint8_t* header, const uint8_t* subheader, bool multifile, bool oldFormat) {
  YEncoding encoding;
  const uint8_t exponentByte = multifile ? subheader[subheader::kSubexp] : header[header::kFexp];
  encoding.exponent = static_cast<int8_t>(exponentByte);
  if (encoding.isFloat()) return encoding;
  const uint8_t flags = header[header::kFtflgs];
  encoding.sixteenBit = (flags & kTsprec) != 0;
  encoding.wordSwapped = oldFormat && !encoding.sixteenBit && layoutFromFlags(flags) == kLayoutEvenX;
  return encoding;
}

void decodeYValues(const uint8_t* bytes, size_t count, const YEncoding& encoding, double* out) {
  if (encoding.isFloat()) {
    for (size_t i = 0; i < count; ++i) out[i] = loadF32(bytes + 4 * i);
    return;
  }
  // Multiplying by a power of two is exact, so n * 2^(e-16) is n * 2^e / 2^16 to the bit.
  if (encoding.sixteenBit) {
    const double scale = std::ldexp(1.0, encoding.exponent - 16);
    for (size_t i = 0; i < count; ++i) out[i] = loadI16(bytes + 2 * i) * scale;
    return;
  }
  const double scale = std::ldexp(1.0, encoding.exponent - 32);
  if (encoding.wordSwapped) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + 4 * i;
      out[i] = (loadI16(p) * 65536.0 + loadU16(p + 2)) * scale;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) out[i] = loadI32(bytes + 4 * i) * scale;
}

}  // namespace pellix::spc
