/*
 * Feeds byte ranges into a running Adler-32 value, so consecutive calls give the checksum of their
 * bytes joined in call order.
 */
#include "io/adler32.h"

#include "base/exceptions.h"

namespace orv {

int64_t Adler32::update(const uint8_t* b, int32_t offset, int32_t length) {
  if (b == nullptr) throw NullPointerException("b");
  if (offset < 0 || length < 0) throw IndexOutOfBoundsException("offset or length");
  if (length > 0) {
    value_ = adler32Sum(static_cast<uint32_t>(value_), b + offset, static_cast<size_t>(length));
  }
  return value_;
}

}  // namespace orv
