/*
 * Computes adler32Of with zlib; length must fit in uInt.
 */
#include <zlib.h>

#include "support/bench_support.h"

namespace bench {

uint32_t adler32Of(const uint8_t* bytes, size_t length) {
  return static_cast<uint32_t>(adler32(1, bytes, static_cast<uInt>(length)));
}

}  // namespace bench
