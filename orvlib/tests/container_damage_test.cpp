// Damaged and hostile container files: every one fails to open (or to read) with the
// failure value, without a crash, a read outside a buffer or a large allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/data_descriptor.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/container_reader.h"
#include "support/expect_failure.h"
#include "support/memory_file.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using namespace orv::test;
using Bytes = std::vector<uint8_t>;

class Damaged : public ::testing::Test {
 protected:
  // A valid container with three subfiles.
  Bytes valid(int flags, bool variable = false) {
    OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(),
                               subfileDirectory(variable), 3, flags);
    EXPECT_NE(file, kFailedHandle);
    for (int i = 0; i < 3; ++i) {
      fillSpectrum(file, static_cast<float>(i));
      EXPECT_EQ(orv_writeSubfile(file, i, i + 1.0), 0);
    }
    EXPECT_EQ(orv_close(file), 0);
    return test_support::readBytes(path);
  }
  bool opens(const Bytes& bytes) {
    test_support::writeBytes(path, bytes);
    OrvFile* file = orv_open(path.c_str(), "r");
    if (file == kFailedHandle) return false;
    orv_close(file);
    return true;
  }
  // The message the engine gives for these bytes.
  std::string failure(const Bytes& bytes) {
    test_support::writeBytes(path, bytes);
    orv::OrvFile container;
    try {
      container.open(path.c_str(), "r");
    } catch (const orv::OrvException& e) {
      return e.message() ? e.message() : "";
    }
    return "opened";
  }

  TempFolder folder;
  std::string path = folder.path("damaged.orv");
};

TEST_F(Damaged, TheUntouchedFileOpens) {
  EXPECT_TRUE(opens(valid(FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM)));
}

TEST_F(Damaged, EveryHeaderByteIsCoveredByTheChecksum) {
  const Bytes good = valid(FLAG_TVALUE_TABLE);
  for (size_t at : {size_t{0}, size_t{33}, size_t{200}, size_t{419}, size_t{423}, size_t{495},
                    size_t{496}, size_t{503}}) {
    Bytes bad = good;
    bad[at] ^= 0x40;
    EXPECT_EQ(failure(bad), "IOException --> File corrupted") << "byte " << at;
  }
}

TEST_F(Damaged, TheFileLengthMustMatchItsHeader) {
  Bytes longer = valid(FLAG_TVALUE_TABLE);
  Bytes shorter = longer;
  longer.push_back(0);
  shorter.pop_back();
  EXPECT_EQ(failure(longer), "IOException --> File corrupted");
  EXPECT_EQ(failure(shorter), "IOException --> File corrupted");
  EXPECT_EQ(failure(Bytes(100, 0)), "IOException --> File corrupted") << "shorter than a header";
  EXPECT_EQ(failure(Bytes()), "IOException --> File corrupted");
}

TEST_F(Damaged, AnotherMachineCodeIsRefused) {
  Bytes bad = valid(FLAG_TVALUE_TABLE);
  bad[422] = 1;
  fixHeaderChecksum(bad);
  EXPECT_EQ(failure(bad),
            "IlegalArgumentException --> InputDataStream.createInputDataStream: machineCode");
}

// Header numbers a hostile writer could put in, each with a valid checksum.
TEST_F(Damaged, HostileHeaderNumbersAreRefusedBeforeUse) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"negative subfile count", [](Bytes& b) { put32(b, kNbrSubfiles, -1); }},
      {"huge subfile count", [](Bytes& b) { put32(b, kNbrSubfiles, 0x7FFFFFFF); }},
      {"one subfile more than the records", [](Bytes& b) { put32(b, kNbrSubfiles, 4); }},
      {"one subfile fewer than the records", [](Bytes& b) { put32(b, kNbrSubfiles, 2); }},
      {"negative header directory size", [](Bytes& b) { put32(b, kHeaderDirSize, -8); }},
      {"header directory larger than the file",
       [](Bytes& b) { put32(b, kHeaderDirSize, 0x7FFFFFF0); }},
      {"negative table size", [](Bytes& b) { put32(b, kTableSize, -24); }},
      {"table larger than its region",
       [](Bytes& b) { put32(b, kTableSize, i32(b, kTableSize) + 8); }},
      {"table offset before the records", [](Bytes& b) { put64(b, kTableOffset, 100); }},
      {"table offset past the end", [](Bytes& b) { put64(b, kTableOffset, int64_t{1} << 40); }},
      {"block offset negative", [](Bytes& b) { put64(b, kHeaderBlockOffset, -1); }},
      {"block offset huge", [](Bytes& b) { put64(b, kHeaderBlockOffset, INT64_MAX - 4); }},
      {"overlapping directories",
       [](Bytes& b) { put64(b, kSubfileDirOffset, i64(b, kSubfileDirOffset) - 4); }},
      {"first record elsewhere", [](Bytes& b) { put64(b, kFirstSubfileOffset, 512); }},
      {"no place for a tValue", [](Bytes& b) { put32(b, kFlags, FLAG_SUBFILE_CHECKSUM); }},
      {"variable records that cannot be found",
       [](Bytes& b) { put32(b, kFlags, FLAG_TVALUE_TABLE | FLAG_VARIABLE_SIZE); }},
  };
  const Bytes good = valid(FLAG_TVALUE_TABLE);
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    fixHeaderChecksum(bad);
    EXPECT_EQ(failure(bad), "IOException --> File corrupted") << c.what;
  }
}

// orv_create sets FLAG_VARIABLE_SIZE for items of variable size; without it their records
// would be read with the item positions of an empty block.
TEST_F(Damaged, VariableItemsInRecordsOfFixedSizeAreRefused) {
  Bytes bad = valid(FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE, true);
  ASSERT_EQ(i32(bad, kFlags), FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE | FLAG_VARIABLE_SIZE);
  put32(bad, kFlags, FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE);
  fixHeaderChecksum(bad);
  EXPECT_EQ(failure(bad), "IOException --> File corrupted");
}

TEST_F(Damaged, TheDirectoryRegionIsChecksummed) {
  Bytes bad = valid(FLAG_TVALUE_TABLE);
  bad[static_cast<size_t>(i64(bad, kHeaderDirOffset)) + 9] ^= 1;
  EXPECT_EQ(failure(bad), "IOException --> File corrupted");
  bad = valid(FLAG_TVALUE_TABLE);
  bad[bad.size() - 1] ^= 1;
  EXPECT_EQ(failure(bad), "IOException --> File corrupted");
}

TEST_F(Damaged, StoredDirectoriesAreParsedWithinTheirRegions) {
  const Bytes good = valid(FLAG_TVALUE_TABLE);
  const size_t headerDirectory = static_cast<size_t>(i64(good, kHeaderDirOffset));
  const size_t subfileDirectory = static_cast<size_t>(i64(good, kSubfileDirOffset));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  const Case cases[] = {
      {"magic", [&](Bytes& b) { put32(b, headerDirectory, 0x12345678); },
       "IOException --> Invalid magicNumber"},
      {"entry count beyond the region", [&](Bytes& b) { put32(b, headerDirectory + 4, 1000000); },
       "IndexOutOfBoundsException --> IntelInputDataStream.readInt"},
      {"name length beyond the region",
       [&](Bytes& b) { put32(b, headerDirectory + 8, 0x40000000); },
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},
      {"negative name length", [&](Bytes& b) { put32(b, subfileDirectory + 8, -1); },
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},
      // 4 + 2 * 8 ("Spectrum") bytes of name, then nbrDim: a 16-bit 9.
      {"nbrDim", [&](Bytes& b) { b[subfileDirectory + 28] = 9; },
       "IlegalArgumentException --> nbrDim"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    fixDirectoryChecksum(bad);
    EXPECT_EQ(failure(bad), c.message) << c.what;
  }
}

TEST_F(Damaged, ADirectoryClaimingHugeSubfilesAllocatesNothingLarge) {
  // Subfile points of the spectrum item: 2^31 - 1 of them, each 4 bytes.
  Bytes bad = valid(FLAG_TVALUE_TABLE);
  const size_t subfileDirectory = static_cast<size_t>(i64(bad, kSubfileDirOffset));
  // Record: name (4 + 16), nbrDim, sizePrefixed, axis 0 (names 8, type 2, nPts 4, range 16), axis 1
  // ...
  const size_t axis1NPts = subfileDirectory + 8 + 20 + 4 + (8 + 2 + 4 + 16) + 8 + 2;
  ASSERT_EQ(i32(bad, axis1NPts), 16);
  put32(bad, axis1NPts, 0x7FFFFFFF);
  fixDirectoryChecksum(bad);
  EXPECT_EQ(failure(bad), "IOException --> File corrupted");
}

// A size-prefixed item's static size says nothing of its records: however large it is
// stored, the subfile block of an opened container holds no more than the records.
TEST_F(Damaged, AStaticSizeBeyondTheRecordsIsNotAllocated) {
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* blob = orv_createDataDescriptor("Blob", 1);
  orv_setAxisType(blob, 0, TYPE_BYTE);
  orv_setAxisNPts(blob, 0, 16);
  reinterpret_cast<orv::DataDescriptor*>(blob)->setSizePrefixed(1);
  orv_addEntry(subfiles, blob);
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(), subfiles, 1,
                             FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE);
  ASSERT_EQ(orv_writeSubfile(file, 0, 1.0), 0);
  ASSERT_EQ(orv_close(file), 0);
  Bytes bad = test_support::readBytes(path);
  // Magic, count, name (4 + 8), nbrDim, sizePrefixed, empty axis name and units, type.
  const size_t nPts = static_cast<size_t>(i64(bad, kSubfileDirOffset)) + 8 + 12 + 2 + 2 + 4 + 4 + 2;
  ASSERT_EQ(i32(bad, nPts), 16);
  put32(bad, nPts, 1 << 30);
  fixDirectoryChecksum(bad);
  test_support::writeBytes(path, bad);

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_LT(internal(orv_getSubfileDataBlock(file)).getDataArray().bufferSize(), 64);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Damaged, RecordSizeFieldsAreTrustedOnlyWithinTheFile) {
  const Bytes good = valid(FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC, true);
  // Record 0: tag (4), tValue (8), size (4), then "Label" (1 byte, a NUL) and 64 bytes.
  ASSERT_EQ(i32(good, 504 + 12), 65);
  for (int32_t size : {-1, 66 + 2 * 81, 0x7FFFFFFF}) {
    Bytes bad = good;
    put32(bad, 504 + 12, size);
    test_support::writeBytes(path, bad);
    OrvFile* file = orv_open(path.c_str(), "r");
    ASSERT_NE(file, kFailedHandle) << "records are checked when they are reached";
    EXPECT_EQ(orv_readSubfile(file, 0), -DBL_MAX) << size;
    EXPECT_EQ(orv_readSubfile(file, 2), -DBL_MAX) << "the walk passes record 0";
    EXPECT_EQ(orv_getIndex(file, 3.0), -1);
    EXPECT_EQ(orv_close(file), 0);
  }
  Bytes badTag = good;
  badTag[504] = 'X';
  test_support::writeBytes(path, badTag);
  OrvFile* file = orv_open(path.c_str(), "r");
  EXPECT_EQ(orv_readSubfile(file, 0), -DBL_MAX);
  EXPECT_EQ(orv_readSubfile(file, 1), -DBL_MAX) << "the walk checks the tag";
  orv_close(file);
}

// A record's items fill exactly its data: items that end early, or that run on into bytes an
// earlier, longer record left in the subfile block, make the record corrupt.
TEST_F(Damaged, ARecordsItemsFillExactlyItsData) {
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(), subfileDirectory(true),
                             3, FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC);
  for (const char* label : {"LLL", "", ""}) {
    orv_writeAsciiString(orv_getSubfileDataBlock(file), "Label", label);
    fillSpectrum(file, 0.0f);
    ASSERT_EQ(orv_writeSubfile(file, orv_getNumberOfSubfiles(file), orv_getNumberOfSubfiles(file)),
              0);
  }
  ASSERT_EQ(orv_close(file), 0);
  const Bytes good = test_support::readBytes(path);
  // Records: tag, tValue, size (16 bytes), then the label with its NUL and 64 bytes.
  const size_t record1Data = 504 + 16 + 68 + 16;
  ASSERT_EQ(i32(good, record1Data - 4), 65);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"items run on 2 bytes past the record",
       [&](Bytes& b) {
         b[record1Data] = 'A';
         b[record1Data + 1] = 'B';
         b[record1Data + 2] = 0;
       }},
      {"items end a byte early",
       [&](Bytes& b) {
         // One byte more in record 1 and in its size field; the regions behind move up.
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(record1Data + 65), 0x77);
         put32(b, record1Data - 4, 66);
         for (HeaderField f :
              {kTableOffset, kHeaderDirOffset, kSubfileDirOffset, kHeaderBlockOffset}) {
           put64(b, f, i64(b, f) + 1);
         }
         fixHeaderChecksum(b);
       }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    test_support::writeBytes(path, bad);
    file = orv_open(path.c_str(), "r");
    ASSERT_NE(file, kFailedHandle) << c.what;
    EXPECT_EQ(orv_readSubfile(file, 0), 0.0) << c.what;
    EXPECT_EQ(orv_readSubfile(file, 1), -DBL_MAX) << c.what;
    EXPECT_EQ(orv_readSubfile(file, 2), 2.0) << c.what;
    EXPECT_EQ(orv_close(file), 0);
  }
}

// Records found by their size fields, with bytes after the last one that no record holds:
// they read as they are, but an append, which goes to the end of the record region, would be
// lost behind those bytes, so it is refused and the file left as it was.
TEST_F(Damaged, AppendsFollowTheRecordsTheSizeFieldsReach) {
  Bytes bad = valid(FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC, true);
  const size_t recordsEnd = static_cast<size_t>(i64(bad, kTableOffset));
  bad.insert(bad.begin() + static_cast<std::ptrdiff_t>(recordsEnd), 40, 0x33);
  for (HeaderField f : {kTableOffset, kHeaderDirOffset, kSubfileDirOffset, kHeaderBlockOffset}) {
    put64(bad, f, i64(bad, f) + 40);
  }
  fixHeaderChecksum(bad);
  test_support::writeBytes(path, bad);
  OrvFile* file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_readSubfile(file, 2), 3.0);
  EXPECT_EQ(orv_writeSubfile(file, 3, 4.0), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 3);
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_close(file), 0);
  EXPECT_EQ(test_support::readBytes(path), bad);

  // Without those bytes the same append is made and found.
  test_support::writeBytes(
      path, valid(FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC, true));
  file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_readSubfile(file, 2), 3.0);
  EXPECT_EQ(orv_writeSubfile(file, 3, 4.0), 0);
  EXPECT_EQ(orv_writeSubfile(file, 4, 5.0), 0);
  EXPECT_EQ(orv_close(file), 0);
  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_readSubfile(file, 4), 5.0);
  EXPECT_EQ(orv_readSubfile(file, 3), 4.0);
  EXPECT_EQ(orv_close(file), 0);
}

// Bytes stored after the header block's last item belong to no item: a close that changed
// nothing leaves them, and a close that writes the header back leaves them out, the items
// reading the same either way.
TEST_F(Damaged, BytesAfterTheHeaderBlocksItemsAreNoPartOfIt) {
  Bytes longer = valid(FLAG_TVALUE_TABLE);
  const size_t block = static_cast<size_t>(i64(longer, kHeaderBlockOffset));
  const double gain = 2.5;
  Bytes gainBytes(8);
  std::memcpy(gainBytes.data(), &gain, 8);
  std::copy(gainBytes.begin(), gainBytes.end(),
            longer.begin() + static_cast<std::ptrdiff_t>(block));
  longer.insert(longer.end() - 8, 5, 0x77);
  put32(longer, kHeaderBlockSize, i32(longer, kHeaderBlockSize) + 5);
  fixHeaderChecksum(longer);
  fixDirectoryChecksum(longer);
  test_support::writeBytes(path, longer);

  OrvFile* file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  double read = 0;
  EXPECT_EQ(orv_readParam(orv_getHeaderDataBlock(file), "Gain", 0, &read, 1), 0);
  EXPECT_EQ(read, gain);
  EXPECT_EQ(orv_close(file), 0);
  EXPECT_EQ(test_support::readBytes(path), longer) << "a close with nothing changed writes nothing";

  file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  ASSERT_EQ(orv_readSubfile(file, 2), 3.0);
  ASSERT_EQ(orv_writeSubfile(file, 3, 4.0), 0);
  EXPECT_EQ(orv_close(file), 0);
  const Bytes written = test_support::readBytes(path);
  EXPECT_EQ(i32(written, kHeaderBlockSize), 8) << "the block as its items make it";
  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  read = 0;
  EXPECT_EQ(orv_readParam(orv_getHeaderDataBlock(file), "Gain", 0, &read, 1), 0);
  EXPECT_EQ(read, gain);
  EXPECT_EQ(orv_readSubfile(file, 3), 4.0);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Damaged, RecordOffsetsMustRiseThroughTheRecords) {
  const Bytes good = valid(FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_SIZE, true);
  const size_t table = static_cast<size_t>(i64(good, kTableOffset));
  struct Case {
    size_t entry;
    int64_t offset;
  };
  // The ends of the 64-bit range too: no difference of stored offsets may overflow.
  const Case cases[] = {{0, 600}, {1, 504},       {2, 100},       {2, int64_t{1} << 50},
                        {1, -4},  {1, INT64_MIN}, {1, INT64_MAX}, {2, INT64_MIN + 1}};
  for (const Case& c : cases) {
    Bytes bad = good;
    put64(bad, table + 8 * c.entry, c.offset);  // no checksum covers the table
    EXPECT_EQ(failure(bad), "IOException --> File corrupted") << c.entry << " at " << c.offset;
  }
}

// A header directory stored compressed, as other writers may store it. `inflated` may change
// the bytes that are compressed (and announced) first.
Bytes withCompressedHeaderDirectory(const Bytes& plain, int level, bool damageStream,
                                    const std::function<void(Bytes&)>& inflated = nullptr) {
  const size_t start = static_cast<size_t>(i64(plain, kHeaderDirOffset));
  const size_t size = static_cast<size_t>(i32(plain, kHeaderDirSize));
  Bytes directory(plain.begin() + static_cast<std::ptrdiff_t>(start),
                  plain.begin() + static_cast<std::ptrdiff_t>(start + size));
  if (inflated) inflated(directory);
  uLongf packedSize = compressBound(static_cast<uLong>(directory.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, directory.data(),
                      static_cast<uLong>(directory.size()), level),
            Z_OK);
  packed.resize(packedSize);
  if (damageStream) packed[packed.size() / 2] ^= 0x55;

  Bytes region(4);
  put32(region, 0, static_cast<int32_t>(directory.size()));
  region.insert(region.end(), packed.begin(), packed.end());
  region.insert(region.end(), 3, 0xEE);  // what follows the stream in its region is not read

  Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(start));
  out.insert(out.end(), region.begin(), region.end());
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(start + size), plain.end());
  const int64_t delta = static_cast<int64_t>(region.size()) - static_cast<int64_t>(size);
  put32(out, kFlags, i32(out, kFlags) | FLAG_COMPRESSED_DIRECTORY);
  put32(out, kHeaderDirSize, static_cast<int32_t>(region.size()));
  put64(out, kSubfileDirOffset, i64(out, kSubfileDirOffset) + delta);
  put64(out, kHeaderBlockOffset, i64(out, kHeaderBlockOffset) + delta);
  fixHeaderChecksum(out);
  fixDirectoryChecksum(out);
  return out;
}

TEST_F(Damaged, CompressedHeaderDirectoriesAreReadButNeverWritten) {
  const Bytes plain = valid(FLAG_TVALUE_TABLE);
  const Bytes compressed = withCompressedHeaderDirectory(plain, 9, false);
  test_support::writeBytes(path, compressed);
  OrvFile* file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getFlags(file) & FLAG_COMPRESSED_DIRECTORY, FLAG_COMPRESSED_DIRECTORY);
  EXPECT_EQ(orv_getParamIndex(orv_getHeaderDataBlock(file), "Gain"), 0);
  EXPECT_EQ(orv_readSubfile(file, 2), 3.0);
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(test_support::readBytes(path), compressed)
      << "a close with nothing changed writes nothing";

  // Changed (the same record written again), it is written back whole.
  file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  ASSERT_EQ(orv_readSubfile(file, 2), 3.0);
  ASSERT_EQ(orv_writeSubfile(file, 2, 3.0), 0);
  ASSERT_EQ(orv_close(file), 0);
  const Bytes rewritten = test_support::readBytes(path);
  EXPECT_EQ(i32(rewritten, kFlags) & FLAG_COMPRESSED_DIRECTORY, 0);
  EXPECT_EQ(rewritten, plain) << "written back uncompressed, as it was before";

  EXPECT_NE(failure(withCompressedHeaderDirectory(plain, 9, true)), "opened");
}

// The directory is read from the front of the L inflated bytes: bytes after it are not read,
// but a directory that runs past them is refused.
TEST_F(Damaged, CompressedDirectoriesAreReadFromTheFrontOfTheirBytes) {
  const Bytes plain = valid(FLAG_TVALUE_TABLE);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> inflated;
    bool opens;
  };
  const Case cases[] = {
      {"three bytes after the directory", [](Bytes& d) { d.insert(d.end(), 3, 0xEE); }, true},
      {"the directory twice", [](Bytes& d) { d.insert(d.end(), d.begin(), d.end()); }, true},
      {"a kilobyte of zeros after it", [](Bytes& d) { d.resize(d.size() + 1024, 0); }, true},
      {"its last byte missing", [](Bytes& d) { d.pop_back(); }, false},
      {"only its magic and count", [](Bytes& d) { d.resize(8); }, false},
  };
  for (const Case& c : cases) {
    test_support::writeBytes(path, withCompressedHeaderDirectory(plain, 6, false, c.inflated));
    OrvFile* file = orv_open(path.c_str(), "r");
    ASSERT_EQ(file != kFailedHandle, c.opens) << c.what;
    if (file == kFailedHandle) continue;
    EXPECT_EQ(orv_getDataDescriptorNbrEntries(orv_getHeaderDataBlock(file)), 1) << c.what;
    EXPECT_EQ(orv_getParamIndex(orv_getHeaderDataBlock(file), "Gain"), 0) << c.what;
    EXPECT_EQ(orv_readSubfile(file, 2), 3.0) << c.what;
    EXPECT_EQ(orv_close(file), 0);
  }
}

TEST_F(Damaged, CompressedLengthsMustBeWhatTheStreamHolds) {
  const Bytes plain = valid(FLAG_TVALUE_TABLE);
  const Bytes good = withCompressedHeaderDirectory(plain, 6, false);
  const size_t start = static_cast<size_t>(i64(good, kHeaderDirOffset));
  for (int32_t length : {i32(good, start) + 1, i32(good, start) - 1, -5, 0x7FFFFFFF}) {
    Bytes bad = good;
    put32(bad, start, length);
    fixDirectoryChecksum(bad);
    EXPECT_EQ(failure(bad), "IOException --> File corrupted") << length;
  }
}

}  // namespace
