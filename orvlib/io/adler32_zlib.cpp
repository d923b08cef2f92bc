// The sum from zlib, where libdeflate is not available.
#include <zlib.h>

#include "io/adler32.h"

namespace orv {

uint32_t adler32Sum(uint32_t value, const uint8_t* bytes, size_t length) {
  // zlib takes at most 4 GiB - 1 bytes per call; callers pass less than 2 GiB.
  return static_cast<uint32_t>(adler32(value, bytes, static_cast<uInt>(length)) & 0xFFFFFFFFu);
}

}  // namespace orv
