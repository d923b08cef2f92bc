#pragma once

// The journal's bytes (docs/container-journal.md): its header, the framing of an entry and the
// payload of every kind of entry. Shared by the writer, the reader and the tests.
#include <cstdint>
#include <cstring>
#include <vector>

#include "coding/little_endian.h"
#include "io/adler32.h"
#include "platform/platform.h"

namespace orv::journal {

constexpr char kMagic[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '2'};
constexpr uint32_t kVersion = 2;
constexpr int32_t kFileHeaderSize = 48;
constexpr int32_t kEntryOverhead = 16;   // type and length in front, checksum behind
constexpr int32_t kPieceSize = 1 << 20;  // bytes of one BASE_TAIL or BEFORE entry at most
constexpr int32_t kSectorSize = 512;     // what a torn write keeps or loses whole
constexpr int32_t kContainerHeaderSize = 504;
constexpr uint32_t kFlagNewContainer = 1;

enum class Type : uint32_t {
  kBaseHeader = 1,   // the 504 header bytes of the starting state
  kBaseTail = 2,     // int64 offset, bytes: the starting state from the end of its records on
  kSealed = 3,       // the starting state is complete
  kAppended = 4,     // RecordEntry
  kBefore = 5,       // BeforeEntry, then the bytes the range held
  kRewritten = 6,    // RecordEntry
  kRemoved = 7,      // RemovalEntry
  kHeaderBlock = 8,  // the header data block's bytes
  kClosing = 9,      // the 504 header bytes a close is about to write
};

inline uint32_t checksum(const uint8_t* bytes, size_t length, uint32_t start = 1) {
  return adler32Sum(start, bytes, length);
}

// The journal's first bytes: which file it belongs to and how long that file was.
struct FileHeader {
  uint32_t flags = 0;
  platform::FileIdentity container;
  int64_t startLength = 0;

  void encode(uint8_t* out) const {
    std::memset(out, 0, kFileHeaderSize);
    std::memcpy(out, kMagic, sizeof kMagic);
    little_endian::store<uint32_t>(out + 8, kVersion);
    little_endian::store<uint32_t>(out + 12, flags);
    little_endian::store<uint64_t>(out + 16, container.volume);
    little_endian::store<uint64_t>(out + 24, container.file);
    little_endian::store<int64_t>(out + 32, startLength);
    little_endian::store<uint64_t>(out + 40, checksum(out, 40));
  }
  static bool hasMagic(const uint8_t* in) { return std::memcmp(in, kMagic, sizeof kMagic) == 0; }
  // False unless the bytes are a whole header of this version.
  bool decode(const uint8_t* in) {
    if (!hasMagic(in) || little_endian::load<uint32_t>(in + 8) != kVersion ||
        little_endian::load<uint64_t>(in + 40) != checksum(in, 40))
      return false;
    flags = little_endian::load<uint32_t>(in + 12);
    container.volume = little_endian::load<uint64_t>(in + 16);
    container.file = little_endian::load<uint64_t>(in + 24);
    startLength = little_endian::load<int64_t>(in + 32);
    return true;
  }
};

// An APPENDED or REWRITTEN entry. The proof is the Adler-32 of the first 24 payload bytes
// followed by the record's bytes, so that it binds the fields to the record.
struct RecordEntry {
  static constexpr int32_t kSize = 28;
  int32_t index = 0;
  double tValue = 0.0;
  int64_t offset = 0;
  int32_t length = 0;
  uint32_t proof = 0;

  void encode(uint8_t* out) const {
    little_endian::store<int32_t>(out, index);
    little_endian::store<double>(out + 4, tValue);
    little_endian::store<int64_t>(out + 12, offset);
    little_endian::store<int32_t>(out + 20, length);
    little_endian::store<uint32_t>(out + 24, proof);
  }
  static RecordEntry decode(const uint8_t* in) {
    RecordEntry r;
    r.index = little_endian::load<int32_t>(in);
    r.tValue = little_endian::load<double>(in + 4);
    r.offset = little_endian::load<int64_t>(in + 12);
    r.length = little_endian::load<int32_t>(in + 20);
    r.proof = little_endian::load<uint32_t>(in + 24);
    return r;
  }
  // Where the proof starts, before the record's bytes are added to it.
  uint32_t proofOfFields() const {
    uint8_t fields[kSize];
    encode(fields);
    return checksum(fields, 24);
  }
};

// A REMOVED entry: subfiles first..last, from `start` to `end` in the file, are gone (kind
// kDeleted) or are all that is left (kKept); `length` bytes of records moved to
// `destination`. `moved` is the Adler-32 of those bytes at their new place, `state` that of
// the state after the removal.
struct RemovalEntry {
  static constexpr int32_t kSize = 52;
  static constexpr uint32_t kDeleted = 1, kKept = 2;
  uint32_t kind = kDeleted;
  int32_t first = 0, last = 0;
  int64_t start = 0, end = 0, destination = 0, length = 0;
  uint32_t moved = 1, state = 1;

  void encode(uint8_t* out) const {
    little_endian::store<uint32_t>(out, kind);
    little_endian::store<int32_t>(out + 4, first);
    little_endian::store<int32_t>(out + 8, last);
    little_endian::store<int64_t>(out + 12, start);
    little_endian::store<int64_t>(out + 20, end);
    little_endian::store<int64_t>(out + 28, destination);
    little_endian::store<int64_t>(out + 36, length);
    little_endian::store<uint32_t>(out + 44, moved);
    little_endian::store<uint32_t>(out + 48, state);
  }
  static RemovalEntry decode(const uint8_t* in) {
    RemovalEntry r;
    r.kind = little_endian::load<uint32_t>(in);
    r.first = little_endian::load<int32_t>(in + 4);
    r.last = little_endian::load<int32_t>(in + 8);
    r.start = little_endian::load<int64_t>(in + 12);
    r.end = little_endian::load<int64_t>(in + 20);
    r.destination = little_endian::load<int64_t>(in + 28);
    r.length = little_endian::load<int64_t>(in + 36);
    r.moved = little_endian::load<uint32_t>(in + 44);
    r.state = little_endian::load<uint32_t>(in + 48);
    return r;
  }
};

// The sectors a range touches, counted from the file's start, so that a write torn at sector
// boundaries leaves each of them whole.
inline int64_t firstSector(int64_t offset) { return offset / kSectorSize; }
inline int32_t sectorCount(int64_t offset, int64_t length) {
  if (length <= 0) return 0;
  return static_cast<int32_t>((offset + length - 1) / kSectorSize - firstSector(offset) + 1);
}
// The part of sector `k` (counted from the range's first) that lies inside the range.
inline void sectorSpan(int64_t offset, int64_t length, int32_t k, int64_t& from, int64_t& to) {
  const int64_t sector = (firstSector(offset) + k) * kSectorSize;
  from = sector < offset ? offset : sector;
  to = sector + kSectorSize > offset + length ? offset + length : sector + kSectorSize;
}
// The Adler-32 of each sector's part of `bytes`, which lie at `offset` in the file.
inline std::vector<uint32_t> sectorSums(int64_t offset, const uint8_t* bytes, int64_t length) {
  std::vector<uint32_t> sums(static_cast<size_t>(sectorCount(offset, length)));
  for (int32_t k = 0; k < static_cast<int32_t>(sums.size()); ++k) {
    int64_t from = 0, to = 0;
    sectorSpan(offset, length, k, from, to);
    sums[static_cast<size_t>(k)] =
        checksum(bytes + (from - offset), static_cast<size_t>(to - from));
  }
  return sums;
}

// A BEFORE entry's head: the range, whether its bytes were on the disk before (the image is
// then flushed before the write, and the file holds either them or what was written), and
// the sums of what is about to be written there. The bytes the range held follow it.
struct BeforeEntry {
  static constexpr uint32_t kWasDurable = 1;
  int64_t offset = 0;
  int32_t length = 0;
  uint32_t flags = 0;
  std::vector<uint32_t> after;

  static int32_t headSizeFor(int64_t offset, int32_t length) {
    return 16 + 4 * sectorCount(offset, length);
  }
  std::vector<uint8_t> encodeHead() const {
    std::vector<uint8_t> head(16 + 4 * after.size());
    little_endian::store<int64_t>(head.data(), offset);
    little_endian::store<int32_t>(head.data() + 8, length);
    little_endian::store<uint32_t>(head.data() + 12, flags);
    for (size_t k = 0; k < after.size(); ++k)
      little_endian::store<uint32_t>(head.data() + 16 + 4 * k, after[k]);
    return head;
  }
  // The range and flags from the first 16 bytes; `sums` reads the sums once the range is
  // known to be one a file can hold.
  static BeforeEntry decodeRange(const uint8_t* in) {
    BeforeEntry b;
    b.offset = little_endian::load<int64_t>(in);
    b.length = little_endian::load<int32_t>(in + 8);
    b.flags = little_endian::load<uint32_t>(in + 12);
    return b;
  }
  void readSums(const uint8_t* in) {
    after.resize(static_cast<size_t>(sectorCount(offset, length)));
    for (size_t k = 0; k < after.size(); ++k)
      after[k] = little_endian::load<uint32_t>(in + 16 + 4 * k);
  }
};

// The framing of one entry around its payload.
inline void encodeEntryHead(uint8_t* out, Type type, int32_t length) {
  little_endian::store<uint32_t>(out, static_cast<uint32_t>(type));
  little_endian::store<uint32_t>(out + 4, static_cast<uint32_t>(length));
}

}  // namespace orv::journal
