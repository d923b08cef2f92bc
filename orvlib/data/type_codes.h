#pragma once

#include <cstdint>
#include <string_view>

#include "orvlib.h"  // the codes themselves (TYPE_*), as callers see them

// Type codes of values and axes, as held in memory (32-bit) and stored (16-bit).
namespace orv {

// Whether a code names a type of the table.
bool isTypeCode(int32_t code);

// Bytes taken by n values of a type: n elements, plus the length word or terminator of the
// string types and the extra block of the BFP types; 0 for a code that is not a type.
int64_t valueBytes(int32_t type, int64_t n);

// The type code for its name in description files ("TYPE_FLOAT"), or -1.
int32_t typeCodeFromName(std::string_view name);

}  // namespace orv
