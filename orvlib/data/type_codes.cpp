/*
 * One constant table ties type names, codes and sizes together, and lookups by code or by name
 * scan it from the top, so its rows may stand in any order.
 */
#include "data/type_codes.h"

#include <array>

namespace orv {

namespace {

struct TypeInfo {
  std::string_view name;
  int32_t code;
  int32_t elementSize;
  int32_t extraBytes;  // added once to n × elementSize
};

constexpr std::array<TypeInfo, 17> kTypes{{
    {"NO_TYPE", NO_TYPE, 0, 0},
    {"TYPE_BYTE", TYPE_BYTE, 1, 0},
    {"TYPE_BOOLEAN", TYPE_BOOLEAN, 1, 0},
    {"TYPE_CHAR", TYPE_CHAR, 2, 0},
    {"TYPE_SHORT", TYPE_SHORT, 2, 0},
    {"TYPE_INT", TYPE_INT, 4, 0},
    {"TYPE_LONG", TYPE_LONG, 8, 0},
    {"TYPE_FLOAT", TYPE_FLOAT, 4, 0},
    {"TYPE_DOUBLE", TYPE_DOUBLE, 8, 0},
    {"TYPE_COMPLEX", TYPE_COMPLEX, 8, 0},
    {"TYPE_DCOMPLEX", TYPE_DCOMPLEX, 16, 0},
    {"TYPE_RGB", TYPE_RGB, 3, 0},
    {"TYPE_COLOR4", TYPE_COLOR4, 4, 0},
    {"TYPE_STRING", TYPE_STRING, 2, 4},
    {"TYPE_ASCII_STRING", TYPE_ASCII_STRING, 1, 1},
    {"TYPE_SHORT_BFP", TYPE_SHORT_BFP, 2, 8},
    {"TYPE_INT_BFP", TYPE_INT_BFP, 4, 16},
}};

const TypeInfo* find(int32_t code) {
  for (const TypeInfo& info : kTypes) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace

// NO_TYPE has a row of its own, so it counts as a type code here.
bool isTypeCode(int32_t code) { return find(code) != nullptr; }

int64_t valueBytes(int32_t type, int64_t n) {
  const TypeInfo* info = find(type);
  if (info == nullptr) return 0;
  // Five TYPE_STRING characters take 5 × 2 + 4 = 14 bytes; none at all still take the 4 extra.
  return n * info->elementSize + info->extraBytes;
}

// The match is exact, case and prefix included: "FLOAT" gives -1.
int32_t typeCodeFromName(std::string_view name) {
  for (const TypeInfo& info : kTypes) {
    if (info.name == name) return info.code;
  }
  return -1;
}

}  // namespace orv
