#pragma once

#include <cstdint>

#include "orvlib.h"  // the flags themselves (FLAG_*), as callers see them

// The container's feature flags decoded.
namespace orv {

// The switches decoded from the flags, with the size of the record header they select.
struct FeatureSwitches {
  bool tValueTable, indexTable, subfileChecksum, subfileMagic, subfileSize, subfileTValue,
      variableSize, compressedDirectory;
  int32_t recordHeaderSize;

  static FeatureSwitches decode(int32_t flags) {
    FeatureSwitches s{};
    s.tValueTable = flags & FLAG_TVALUE_TABLE;
    s.indexTable = flags & FLAG_INDEX_TABLE;
    s.subfileChecksum = flags & FLAG_SUBFILE_CHECKSUM;
    s.subfileMagic = flags & FLAG_SUBFILE_MAGIC;
    s.subfileSize = flags & FLAG_SUBFILE_SIZE;
    s.subfileTValue = flags & FLAG_SUBFILE_TVALUE;
    s.variableSize = flags & FLAG_VARIABLE_SIZE;
    s.compressedDirectory = flags & FLAG_COMPRESSED_DIRECTORY;
    s.recordHeaderSize = (s.subfileChecksum ? 8 : 0) + (s.subfileMagic ? 4 : 0) +
                         (s.subfileTValue ? 8 : 0) + (s.subfileSize ? 4 : 0);
    return s;
  }
  bool hasTable() const { return tValueTable || indexTable; }
};

// "Sub0", the tag in front of a record's tValue and size.
inline constexpr int32_t kSubfileTag = 0x30627553;

}  // namespace orv
