/*
 * Compares the start of some bytes with the container's signature, one 16-bit unit at a time;
 * under 32 bytes never match.
 */
#include "container/signature.h"

#include "coding/little_endian.h"

namespace orvtool {

bool startsWithContainerSignature(const unsigned char* bytes, size_t size) {
  if (size < kContainerSignatureBytes) return false;
  for (size_t i = 0; i < kContainerSignature.size(); ++i) {
    if (little_endian::load<uint16_t>(bytes + 2 * i) != kContainerSignature[i]) return false;
  }
  return true;
}

}  // namespace orvtool
