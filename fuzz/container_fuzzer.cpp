// A container file made of the input bytes, on a disk in memory. Opened read-only, every
// header field, every subfile and every item of both blocks is read through the C
// interface. Opened read-write, it gets a copy of its last subfile and is closed: written
// back, it must open again and read as it did, the copy included.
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
  return a.read == b.read &&
         (!a.read || (std::memcmp(&a.tValue, &b.tValue, sizeof a.tValue) == 0 && a.block == b.block));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::test::MemoryDisk disk;
  disk.put(kName, std::vector<uint8_t>(data, data + size));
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
  if (after.subfiles.size() != before.subfiles.size() + (copied ? 1 : 0)) mismatch("number of subfiles");
  for (size_t i = 0; i < before.subfiles.size(); ++i) {
    if (!same(before.subfiles[i], after.subfiles[i])) mismatch("a subfile");
  }
  if (copied && !same(before.subfiles.back(), after.subfiles.back())) mismatch("the copied subfile");
  return 0;
}
