#pragma once

#include <cstdint>

namespace orv {

// Byte order of stored data, carried in the container header. Only little-endian exists.
inline constexpr uint8_t MACHINE_CODE_INTEL = 0;

}  // namespace orv
