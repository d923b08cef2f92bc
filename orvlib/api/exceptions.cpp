/*
 * Builds an IOException from the platform's message for a system error code.
 */
#include "api/exceptions.h"

#include "platform/platform.h"

namespace orv {

IOException IOException::fromSystemError(uint32_t errorCode) {
  return IOException(platform::systemMessage(errorCode));
}

}  // namespace orv
