// The sum from libdeflate, whose vectorised loop runs an order of magnitude faster than
// zlib's; checksums of every record read or written are on the hot path.
#include <libdeflate.h>

#include "io/adler32.h"

namespace orv {

uint32_t adler32Sum(uint32_t value, const uint8_t* bytes, size_t length) {
  return libdeflate_adler32(value, bytes, length);
}

}  // namespace orv
