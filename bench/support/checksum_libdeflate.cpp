/*
 * Computes adler32Of with libdeflate, starting from 1, Adler-32's initial value.
 */
#include <libdeflate.h>

#include "support/bench_support.h"

namespace bench {

uint32_t adler32Of(const uint8_t* bytes, size_t length) {
  return libdeflate_adler32(1, bytes, length);
}

}  // namespace bench
