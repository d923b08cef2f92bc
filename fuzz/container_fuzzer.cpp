// A container file made of the input bytes, on a disk in memory. Opened read-only, every
// header field, every subfile and every item of both blocks is read through the C
// interface. Opened read-write, it gets a copy of its last subfile and is closed: written
// back, it must open again and read as it did, the copy included.
// The header and directory region checksums are made to match before the file is put on the
// disk, and the records' own where the input asks for it (bit 0 of header byte 423, which no
// reader reads), so that mutations get past them to the checks behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "block_reader.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/memory_file.h"

namespace {

constexpr const char* kName = "input.orv";
constexpr int kCompressedDirectory = 0x80;
constexpr size_t kHeaderSize = 504;
constexpr size_t kRecordChecksumChoice = 423;

[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "container read back differently: %s\n", what);
  std::abort();
}

// The container behind a handle of the C interface, or null when the file does not open.
OrvFile* open(const orv::test::MemoryDisk& disk, const char* access) {
  auto container = std::make_unique<orv::OrvFile>(disk.fileSystem());
  try {
    container->open(kName, access);
  } catch (const orv::OrvException&) {
    return nullptr;
  }
  return reinterpret_cast<OrvFile*>(container.release());
}

struct Subfile {
  bool read = false;
  double tValue = 0.0;
  uint32_t block = 0;
};

struct Reading {
  uint32_t header = 0;  // the fields that a write back keeps: not the signature, nor flag 0x80
  uint32_t headerBlock = 0;
  std::vector<Subfile> subfiles;
};

Reading readAll(OrvFile* file) {
  Reading reading;
  fuzz::Digest header;
  char signature[17];
  orv_getSignature(file, signature, 16);
  fuzz::readText(header, [&](char* b, int n) { return orv_getDataOrigin(file, b, n); });
  fuzz::readText(header, [&](char* b, int n) { return orv_getApplication(file, b, n); });
  fuzz::readText(header, [&](char* b, int n) { return orv_getDescription(file, b, n); });
  header.add(orv_getFlags(file) & ~kCompressedDirectory);
  const int count = orv_getNumberOfSubfiles(file);
  reading.header = header.value();
  reading.headerBlock = fuzz::readBlock(orv_getHeaderDataBlock(file));

  for (int i = 0; i < count; ++i) {
    Subfile subfile;
    subfile.tValue = orv_readSubfile(file, i);
    subfile.read = orv_getCurrentIndex(file) == i;
    if (subfile.read) subfile.block = fuzz::readBlock(orv_getSubfileDataBlock(file));
    fuzz::Digest more;
    more.add(orv_getTValue(file, i));
    subfile.block ^= more.value();
    reading.subfiles.push_back(subfile);
  }
  if (count > 0) {
    const double ends[] = {-1e300, orv_getTValue(file, 0), orv_getTValue(file, count / 2),
                           orv_getTValue(file, count - 1), 1e300};
    for (double t : ends) {
      const int index = orv_getIndex(file, t);
      if (index < -1 || index >= count) mismatch("index outside the container");
    }
  }
  return reading;
}

// tValues are compared bit for bit: a file may hold any, NaNs included.
bool same(const Subfile& a, const Subfile& b) {
  return a.read == b.read && (!a.read || (std::memcmp(&a.tValue, &b.tValue, sizeof a.tValue) == 0 &&
                                          a.block == b.block));
}

// Checksums repaired in place: what the input's numbers point at, where that lies inside it.
class Repair {
 public:
  explicit Repair(std::vector<uint8_t>& bytes) : b_(bytes) {}

  void run() {
    if (b_.size() < kHeaderSize) return;
    if ((b_[kRecordChecksumChoice] & 1) != 0 && (i32(424) & FLAG_SUBFILE_CHECKSUM) != 0) records();
    directoryRegion();
    sum(0, 496, 496);
  }

 private:
  int32_t i32(size_t at) const {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(b_[at + k]) << (8 * k);
    return static_cast<int32_t>(v);
  }
  int64_t i64(size_t at) const {
    uint64_t v = 0;
    for (size_t k = 0; k < 8; ++k) v |= static_cast<uint64_t>(b_[at + k]) << (8 * k);
    return static_cast<int64_t>(v);
  }
  bool inside(int64_t at, int64_t length) const {
    const auto size = static_cast<int64_t>(b_.size());
    return at >= 0 && length >= 0 && at <= size && length <= size - at;
  }
  // The Adler-32 of `length` bytes from `from`, stored as a 64-bit number at `to`.
  void sum(int64_t from, int64_t length, int64_t to) {
    if (!inside(from, length) || !inside(to, 8)) return;
    uLong value = adler32(0, nullptr, 0);
    value = adler32(value, b_.data() + from, static_cast<uInt>(length));
    for (size_t k = 0; k < 8; ++k) {
      b_[static_cast<size_t>(to) + k] =
          static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
    }
  }

  void directoryRegion() {
    const int64_t offset = i64(440);
    const int64_t checked = int64_t{i32(480)} + i32(484) + i32(488);
    if (checked >= 0 && inside(offset, checked)) sum(offset, checked, offset + checked);
  }

  // Each record's checksum covers the bytes after it up to the record's end.
  void records() {
    const int32_t flags = i32(424);
    const int64_t count = i32(428);
    const auto first = static_cast<int64_t>(kHeaderSize);
    const int64_t end = std::min<int64_t>(i64(472), static_cast<int64_t>(b_.size()));
    const int64_t header = 8 + ((flags & FLAG_SUBFILE_MAGIC) ? 4 : 0) +
                           ((flags & FLAG_SUBFILE_TVALUE) ? 8 : 0) +
                           ((flags & FLAG_SUBFILE_SIZE) ? 4 : 0);
    if (count <= 0 || end <= first || count > (end - first) / 8) return;
    std::vector<int64_t> starts;
    if ((flags & FLAG_VARIABLE_SIZE) == 0) {
      const int64_t size = (end - first) / count;
      for (int64_t i = 0; i <= count; ++i) starts.push_back(first + i * size);
    } else if ((flags & FLAG_INDEX_TABLE) != 0) {
      const int64_t table = i64(472);
      if (!inside(table, count * 8)) return;
      for (int64_t i = 0; i < count; ++i) starts.push_back(i64(static_cast<size_t>(table + 8 * i)));
      starts.push_back(end);
    } else if ((flags & FLAG_SUBFILE_SIZE) != 0) {
      int64_t start = first;
      for (int64_t i = 0; i < count && inside(start, header) && start + header <= end; ++i) {
        starts.push_back(start);
        const int64_t size = i32(static_cast<size_t>(start + header - 4));
        if (size < 0 || size > end - start - header) break;
        start += header + size;
      }
      starts.push_back(start);
    }
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      const int64_t start = starts[i];
      const int64_t next = starts[i + 1];
      if (start < first || next < start || next > end || next - start < header) continue;
      sum(start + 8, next - start - 8, start);
    }
  }

  std::vector<uint8_t>& b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  Repair(bytes).run();
  orv::test::MemoryDisk disk;
  disk.put(kName, std::move(bytes));
  OrvFile* file = open(disk, "r");
  if (file == nullptr) return 0;
  const Reading before = readAll(file);
  if (orv_close(file) != 0) mismatch("a read-only container did not close");

  file = open(disk, "rw");
  if (file == nullptr) mismatch("opens read-only, not read-write");
  const int count = orv_getNumberOfSubfiles(file);
  bool copied = false;
  if (count > 0 && before.subfiles.back().read) {
    orv_readSubfile(file, count - 1);
    copied = orv_writeSubfile(file, count, before.subfiles.back().tValue) == 0;
  }
  if (orv_close(file) != 0) mismatch("a read-write container did not close");

  file = open(disk, "r");
  if (file == nullptr) mismatch("written back, it does not open");
  const Reading after = readAll(file);
  orv_close(file);
  if (after.header != before.header) mismatch("header fields");
  if (after.headerBlock != before.headerBlock) mismatch("header block");
  if (after.subfiles.size() != before.subfiles.size() + (copied ? 1 : 0))
    mismatch("number of subfiles");
  for (size_t i = 0; i < before.subfiles.size(); ++i) {
    if (!same(before.subfiles[i], after.subfiles[i])) mismatch("a subfile");
  }
  if (copied && !same(before.subfiles.back(), after.subfiles.back()))
    mismatch("the copied subfile");
  return 0;
}
