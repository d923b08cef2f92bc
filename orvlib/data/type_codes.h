#pragma once

#include <cstdint>
#include <string_view>

// Type codes of values and axes, as held in memory (32-bit) and stored (16-bit).
namespace orv {

enum TypeCode : int32_t {
  NO_TYPE = 0,
  TYPE_BYTE = 1,
  TYPE_BOOLEAN = 2,
  TYPE_CHAR = 3,
  TYPE_SHORT = 4,
  TYPE_INT = 5,
  TYPE_LONG = 6,
  TYPE_FLOAT = 7,
  TYPE_DOUBLE = 8,
  TYPE_COMPLEX = 9,
  TYPE_DCOMPLEX = 10,
  TYPE_RGB = 11,
  TYPE_COLOR4 = 12,
  TYPE_STRING = 50,
  TYPE_ASCII_STRING = 51,
  TYPE_SHORT_BFP = 52,
  TYPE_INT_BFP = 53,
};

// Whether a code names a type of the table.
bool isTypeCode(int32_t code);

// Bytes taken by n values of a type: n elements, plus the length word or terminator of the
// string types and the extra block of the BFP types; 0 for a code that is not a type.
int64_t valueBytes(int32_t type, int64_t n);

// The type code for its name in description files ("TYPE_FLOAT"), or -1.
int32_t typeCodeFromName(std::string_view name);

}  // namespace orv
