// Containers through the C interface, checked against an independent decoding of the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/container_reader.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using namespace orv::test;

// These four fields take 24 bytes ahead of the data, stored in the order checksum (8), magic (4),
// tValue (8) and size (4), whatever the order of the flags here.
constexpr int kAllRecordFields =
    FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE;

// Each test gets its own folder, so the fixed file name cannot clash between tests. Within one
// test, a new create at the same path replaces the file closed before it, which the loops over
// several layouts rely on.
class Container : public ::testing::Test {
 protected:
  // Builds fresh directories on every call, since a directory cannot serve two containers. The
  // result may be kFailedHandle, so callers check it before use. The estimate is no limit on the
  // number of subfiles.
  OrvFile* create(int flags, bool variable = false, int estimate = 10) {
    return orv_create(path.c_str(), "Bench 7", "Acquire 2.1", "Test run", headerDirectory(),
                      subfileDirectory(variable), estimate, flags);
  }
  // A closed container with `count` subfiles whose tValues are 1, 3, 5, ...
  void makeFile(int flags, int count, bool variable = false) {
    OrvFile* file = create(flags, variable);
    // A failed ASSERT here leaves only this helper, not the test that called it; the test then
    // runs on and fails at its own open.
    ASSERT_NE(file, kFailedHandle);
    for (int i = 0; i < count; ++i) {
      // Point k of subfile i becomes 10 i + k, so a value read back tells which subfile it came
      // from: point 3 of subfile 2 is 23.
      fillSpectrum(file, static_cast<float>(10 * i));
      ASSERT_EQ(orv_writeSubfile(file, i, 1.0 + 2 * i), 0);
    }
    ASSERT_EQ(orv_close(file), 0);
  }

  // Must stay declared before path: members are initialised in declaration order, and path is
  // computed from folder.
  TempFolder folder;
  std::string path = folder.path("run.orv");
};

// Pins down the layout of the smallest file: a header of 504 bytes, no records, an empty table,
// the two directories, the header block and a closing checksum. With nothing between them, the
// first record, the table and the header directory share offset 504.
TEST_F(Container, NewContainerClosedAtOnceIsAValidFile) {
  OrvFile* file = create(FLAG_TVALUE_TABLE);
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getSignature(file, nullptr, 0), 0) << "no signature before the first close";
  EXPECT_EQ(orv_isReadOnly(file), 0);
  ASSERT_EQ(orv_close(file), 0);

  const std::vector<uint8_t> b = test_support::readBytes(path);
  // The signature is padded with a blank to 16 bytes; reading it back through the interface gives
  // 15 characters, without the blank.
  EXPECT_EQ(field(b, 0, 16), "Tavik File v1.0 ");
  EXPECT_EQ(b[32], 0x0A);
  EXPECT_EQ(b[33], 0x00);
  EXPECT_EQ(field(b, 34, 7), "Bench 7");
  EXPECT_EQ(b[420], 0x1A);
  EXPECT_EQ(b[422], 0);
  EXPECT_EQ(i32(b, kFlags), FLAG_TVALUE_TABLE);
  EXPECT_EQ(i32(b, kNbrSubfiles), 0);
  EXPECT_EQ(i64(b, kReserved), 0);
  EXPECT_EQ(i64(b, kFirstSubfileOffset), 504);
  EXPECT_EQ(i64(b, kTableOffset), 504);
  EXPECT_EQ(i32(b, kTableSize), 0);
  // The header checksum covers the first 496 bytes and so leaves out the last 8 of the 504.
  EXPECT_EQ(i64(b, kHeaderChecksum), adler(b, 0, 496));
  const int64_t directories = i64(b, kHeaderDirOffset);
  EXPECT_EQ(directories, 504);
  // The regions at the end must adjoin: each offset is the previous region's offset plus its size,
  // so a gap or an overlap fails one of these checks.
  EXPECT_EQ(i64(b, kSubfileDirOffset), directories + i32(b, kHeaderDirSize));
  EXPECT_EQ(i64(b, kHeaderBlockOffset), i64(b, kSubfileDirOffset) + i32(b, kSubfileDirSize));
  EXPECT_EQ(i32(b, kHeaderBlockSize), 8);
  // The first 8 are the header block, the other 8 the checksum that ends the file. That checksum
  // covers everything from offset 504 up to itself.
  EXPECT_EQ(static_cast<int64_t>(b.size()), i64(b, kHeaderBlockOffset) + 8 + 8);
  EXPECT_EQ(i64(b, b.size() - 8), adler(b, 504, b.size() - 8 - 504));
  EXPECT_EQ(i32(b, static_cast<size_t>(directories)), 0x30726940) << "the stored header directory";

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  char text[64];
  // The length passed is one less than the array, which leaves a byte for the terminator that
  // EXPECT_STREQ needs.
  EXPECT_EQ(orv_getSignature(file, text, 63), 15);
  EXPECT_STREQ(text, "Tavik File v1.0");
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 0);
  EXPECT_EQ(orv_isReadOnly(file), 1);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Container, CreateRefusesWhatNoContainerCanBe) {
  struct Case {
    const char* what;
    int flags;
    bool variable;
    int estimate;
  };
  // Each case breaks one rule: tValues need the table or a field in the records, the estimate must
  // be positive, and records of variable size need a size field or an offset column to be located.
  const Case cases[] = {
      {"no place for tValues", 0, false, 10},
      {"no estimate", FLAG_TVALUE_TABLE, false, 0},
      {"variable size, records cannot be found", FLAG_TVALUE_TABLE, true, 10},
  };
  // The same two directories go to a refused create and then to a good one. Had the refused call
  // kept, changed or freed them, the second could not be relied on to succeed. The second call's
  // flags include the offset column, so they suit the variable directory as well.
  for (const Case& c : cases) {
    DataDirectory* header = headerDirectory();
    DataDirectory* subfiles = subfileDirectory(c.variable);
    EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", header, subfiles, c.estimate, c.flags),
              kFailedHandle)
        << c.what;
    // A failed create leaves the directories with the caller, usable again.
    OrvFile* file = orv_create(path.c_str(), "a", "b", "c", header, subfiles, 5,
                               FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE);
    ASSERT_NE(file, kFailedHandle) << c.what;
    EXPECT_EQ(orv_close(file), 0);
  }
  // A refused create leaves the directories with the caller, who can use them again.
  DataDirectory* header = headerDirectory();
  DataDirectory* subfiles = subfileDirectory();
  // One argument is bad in each of these calls. The create after them passes the same flags and
  // estimate with nothing else wrong and succeeds, so each refusal is due to that one argument.
  EXPECT_EQ(orv_create(path.c_str(), "", "b", "c", header, subfiles, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(path.c_str(), "a", "", "c", header, subfiles, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "", header, subfiles, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", nullptr, subfiles, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", header, nullptr, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(nullptr, "a", "b", "c", header, subfiles, 1, 1), kFailedHandle);
  EXPECT_EQ(orv_create(path.c_str(), nullptr, "b", "c", header, subfiles, 1, 1), kFailedHandle);
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", header, subfiles, 1, 1);
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_close(file), 0);
}

// The caller does not pass FLAG_VARIABLE_SIZE; create adds it when the subfile directory has an
// entry of variable length. Either a size field or an offset column makes such a container
// acceptable.
TEST_F(Container, VariableSizeIsSetFromTheDirectory) {
  for (int flags : {FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE}) {
    OrvFile* file = create(flags, true);
    ASSERT_NE(file, kFailedHandle);
    EXPECT_EQ(orv_getFlags(file), flags | FLAG_VARIABLE_SIZE);
    EXPECT_EQ(orv_close(file), 0);
  }
  OrvFile* file = create(FLAG_SUBFILE_TVALUE);
  ASSERT_NE(file, kFailedHandle) << "a tValue in each record is enough";
  EXPECT_EQ(orv_close(file), 0);
}

// A new container holds the flags it was given, meaningless bits and FLAG_COMPRESSED_DIRECTORY
// included, until its close writes the header: the directory is then stored uncompressed.
TEST_F(Container, ANewContainerKeepsItsFlagsUntilItIsWritten) {
  const int flags = FLAG_TVALUE_TABLE | FLAG_COMPRESSED_DIRECTORY | 0x3000;
  OrvFile* file = create(flags);
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getFlags(file), flags);
  EXPECT_EQ(orv_close(file), 0);
  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  // Only the compression bit is gone after the round trip; the bits 0x3000 come back from the file
  // as they were given.
  EXPECT_EQ(orv_getFlags(file), flags & ~FLAG_COMPRESSED_DIRECTORY);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Container, ADirectoryServesOneRoleOfOneContainer) {
  DataDirectory* shared = headerDirectory();
  // One directory in both roles is refused, and the refusal leaves it usable: the next create
  // takes it as header directory.
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", shared, shared, 1, FLAG_TVALUE_TABLE),
            kFailedHandle);
  OrvFile* first =
      orv_create(path.c_str(), "a", "b", "c", shared, subfileDirectory(), 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(first, kFailedHandle);
  const std::string other = folder.path("other.orv");
  DataDirectory* subfiles = subfileDirectory();
  // The first container is still open and holds the shared directory, so a second container cannot
  // have it. The subfile directory passed along stays with the caller and serves in the create
  // further down, which takes a fresh header directory.
  EXPECT_EQ(orv_create(other.c_str(), "a", "b", "c", shared, subfiles, 1, FLAG_TVALUE_TABLE),
            kFailedHandle);
  EXPECT_EQ(orv_close(first), 0);
  OrvFile* second =
      orv_create(other.c_str(), "a", "b", "c", headerDirectory(), subfiles, 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(second, kFailedHandle);
  EXPECT_EQ(orv_close(second), 0);
}

TEST_F(Container, OpenAcceptsExactlyReadAndReadWrite) {
  makeFile(FLAG_TVALUE_TABLE, 1);
  // The match is exact: upper case, a trailing blank, swapped letters, write alone and an empty
  // string are all refused.
  for (const char* access : {"R", "w", "", "rw ", "wr"}) {
    EXPECT_EQ(orv_open(path.c_str(), access), kFailedHandle) << '"' << access << '"';
  }
  EXPECT_EQ(orv_open(path.c_str(), nullptr), kFailedHandle);
  EXPECT_EQ(orv_open(nullptr, "r"), kFailedHandle);
  for (const char* access : {"r", "rw"}) {
    // Since an open container is held exclusively, this open would fail if one of the refused
    // calls above had left the file open.
    OrvFile* file = orv_open(path.c_str(), access);
    ASSERT_NE(file, kFailedHandle) << access << ": the refused opens left no file open";
    // The second character is the terminator for "r" and 'w' for "rw", so it tells the two modes
    // apart.
    EXPECT_EQ(orv_isReadOnly(file), access[1] == 0 ? 1 : 0);
    EXPECT_EQ(orv_close(file), 0);
  }
  const std::string missing = folder.path("missing.orv");
  // Read-write access does not create a file: the open fails and nothing appears on disk.
  EXPECT_EQ(orv_open(missing.c_str(), "rw"), kFailedHandle);
  EXPECT_FALSE(std::filesystem::exists(missing));
  // Closing the failed-open handle counts as success, unlike closing a null handle, which gives
  // -1.
  EXPECT_EQ(orv_close(kFailedHandle), 0);
}

// The hold applies between two readers as well, and it also stops a create from replacing the
// file. After the close the file opens again with its one subfile, so the refused create did not
// touch it.
TEST_F(Container, AnOpenContainerIsHeldExclusively) {
  makeFile(FLAG_TVALUE_TABLE, 1);
  OrvFile* first = orv_open(path.c_str(), "r");
  ASSERT_NE(first, kFailedHandle);
  EXPECT_EQ(orv_open(path.c_str(), "r"), kFailedHandle);
  DataDirectory* header = headerDirectory();
  DataDirectory* subfiles = subfileDirectory();
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE),
            kFailedHandle)
      << "a file in use is not replaced";
  EXPECT_EQ(orv_close(first), 0);
  OrvFile* again = orv_open(path.c_str(), "r");
  EXPECT_NE(again, kFailedHandle);
  EXPECT_EQ(orv_getNumberOfSubfiles(again), 1);
  orv_close(again);
  const std::string other = folder.path("other.orv");
  OrvFile* elsewhere =
      orv_create(other.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(elsewhere, kFailedHandle);
  EXPECT_EQ(orv_close(elsewhere), 0);
}

TEST_F(Container, RecordsCarryTheFieldsTheFlagsSelect) {
  makeFile(FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | kAllRecordFields, 4);
  const std::vector<uint8_t> b = test_support::readBytes(path);
  // 24 bytes of fields and 16 floats of 4 bytes make 88, so record 2 starts at 504 + 176 = 680.
  const size_t recordSize = 24 + 64;
  for (int i = 0; i < 4; ++i) {
    const size_t start = 504 + i * recordSize;
    // The checksum comes first in the record and covers the 80 bytes after it, the other fields
    // included.
    EXPECT_EQ(i64(b, start), adler(b, start + 8, recordSize - 8)) << "checksum of record " << i;
    EXPECT_EQ(std::string(b.begin() + start + 8, b.begin() + start + 12), "Sub0");
    EXPECT_EQ(f64(b, start + 12), 1.0 + 2 * i);
    // The size field counts the 64 data bytes, not the 88 of the whole record.
    EXPECT_EQ(i32(b, start + 20), 64);
    float first;
    std::memcpy(&first, &b[start + 24], 4);
    EXPECT_EQ(first, static_cast<float>(10 * i));
  }
  // The table: four offsets, then four tValues.
  const size_t table = static_cast<size_t>(i64(b, kTableOffset));
  // The table follows the last record directly, here at 504 + 352 = 856. Its size is 4 subfiles
  // times 16 bytes, an offset and a tValue for each.
  EXPECT_EQ(table, 504 + 4 * recordSize);
  EXPECT_EQ(i32(b, kTableSize), 64);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i64(b, table + 8 * i), static_cast<int64_t>(504 + i * recordSize));
    // The 32 skips the column of four 8-byte offsets; the table is stored column by column, not as
    // pairs.
    EXPECT_EQ(f64(b, table + 32 + 8 * i), 1.0 + 2 * i);
  }
  EXPECT_EQ(i32(b, kNbrSubfiles), 4);
}

TEST_F(Container, SubfilesReadBackAndAreFoundByTValue) {
  struct Case {
    const char* what;
    int flags;
    bool variable;
    int tieAtTwo;  // the index that t = 2.0 (between 1 and 3) finds
  };
  // 2.0 lies exactly between the tValues 1 and 3 of subfiles 0 and 1. Containers with fixed-size
  // records settle the tie upwards, on index 1, and those with variable records downwards, on
  // index 0. Callers can observe this difference, so a change to the search must keep it.
  const Case cases[] = {
      {"table", FLAG_TVALUE_TABLE, false, 1},
      {"fixed records", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_MAGIC, false, 1},
      {"variable records", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE, true, 0},
      {"variable with offsets", FLAG_SUBFILE_TVALUE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM,
       true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeFile(c.flags, 5, c.variable);
    OrvFile* file = orv_open(path.c_str(), "r");
    ASSERT_NE(file, kFailedHandle);
    EXPECT_EQ(orv_getCurrentIndex(file), -1);
    // Before the first read the current tValue is -1e37, which is distinct from the failure value
    // -DBL_MAX.
    EXPECT_EQ(orv_getCurrentTValue(file), -1e37);
    EXPECT_EQ(orv_getTValue(file, 4), 9.0);
    EXPECT_EQ(orv_getCurrentIndex(file), -1) << "getTValue changes nothing";
    // Reading out of order shows that access is by index and not by position in the file. The last
    // read, of subfile 2, sets the current index and tValue checked below.
    for (int i : {4, 0, 2}) {
      EXPECT_EQ(orv_readSubfile(file, i), 1.0 + 2 * i);
      EXPECT_EQ(spectrumValue(file, 3), static_cast<float>(10 * i + 3));
    }
    EXPECT_EQ(orv_getCurrentIndex(file), 2);
    EXPECT_EQ(orv_getCurrentTValue(file), 5.0);
    EXPECT_EQ(orv_getIndex(file, 2.0), c.tieAtTwo);
    // 2.9 is nearer to 3 than to 1, so it finds index 1. Values beyond either end find the first
    // or the last subfile instead of failing.
    EXPECT_EQ(orv_getIndex(file, 2.9), 1);
    EXPECT_EQ(orv_getIndex(file, -50.0), 0);
    EXPECT_EQ(orv_getIndex(file, 50.0), 4);
    EXPECT_EQ(orv_readSubfile(file, 5), -DBL_MAX);
    EXPECT_EQ(orv_readSubfile(file, -1), -DBL_MAX);
    EXPECT_EQ(orv_getTValue(file, 5), -DBL_MAX);
    EXPECT_EQ(orv_writeSubfile(file, 0, 1.0), -1) << "read-only";
    EXPECT_EQ(orv_close(file), 0);
  }
}

// A stored tValue is nearest to itself, also when its neighbour is the next double or the
// two are too large to be summed.
TEST_F(Container, EveryStoredTValueFindsItsOwnSubfile) {
  // Between huge and the next double there is no other double, so a computed midpoint rounds onto
  // one of the two. The last pair, 1.0e308 and DBL_MAX, overflows to infinity when added. A search
  // that compares against (a + b) / 2 can go wrong on either pair.
  const double huge = 1.1063927031522054e+74;
  const std::vector<double> tValues = {-2.8793938963209742e+119,
                                       2.7665368024959585,
                                       huge,
                                       std::nextafter(huge, DBL_MAX),
                                       1.0e308,
                                       DBL_MAX};
  // The first layout keeps tValues in the table, the second in the records, so both ways of
  // looking them up meet the same values.
  const int layouts[] = {FLAG_TVALUE_TABLE, FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_MAGIC};
  for (const int flags : layouts) {
    SCOPED_TRACE(flags);
    OrvFile* file = create(flags);
    ASSERT_NE(file, kFailedHandle);
    for (size_t i = 0; i < tValues.size(); ++i)
      ASSERT_EQ(orv_writeSubfile(file, static_cast<int>(i), tValues[i]), 0);
    ASSERT_EQ(orv_close(file), 0);
    file = orv_open(path.c_str(), "r");
    ASSERT_NE(file, kFailedHandle);
    for (size_t i = 0; i < tValues.size(); ++i)
      EXPECT_EQ(orv_getIndex(file, tValues[i]), static_cast<int>(i)) << i;
    EXPECT_EQ(orv_close(file), 0);
  }
}

// Without subfiles there is no nearest one, so the answer is -1, whether tValues sit in the table,
// in fixed records or in variable ones. The question is put to a container just created, before
// its first close.
TEST_F(Container, EmptyContainersAnswerGetIndexAsTheirKindDoes) {
  struct Case {
    int flags;
    bool variable;
    int expected;
  };
  const Case cases[] = {{FLAG_TVALUE_TABLE, false, -1},
                        {FLAG_SUBFILE_TVALUE, false, -1},
                        {FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE, true, -1}};
  for (const Case& c : cases) {
    OrvFile* file = create(c.flags, c.variable);
    ASSERT_NE(file, kFailedHandle);
    EXPECT_EQ(orv_getIndex(file, 1.0), c.expected);
    EXPECT_EQ(orv_close(file), 0);
  }
}

TEST_F(Container, AppendRewriteAndTheirLimits) {
  OrvFile* file = create(FLAG_TVALUE_TABLE | kAllRecordFields);
  fillSpectrum(file, 1.0f);
  // An index equal to the number of subfiles appends, a smaller one rewrites, and anything else is
  // refused. On this empty container index 1 would leave a gap.
  EXPECT_EQ(orv_writeSubfile(file, 1, 0.0), -1) << "only the next index appends";
  EXPECT_EQ(orv_writeSubfile(file, 0, 0.5), 0);
  EXPECT_EQ(orv_writeSubfile(file, 1, 1.5), 0);
  // New data and a new tValue, so the checks below can tell the rewritten subfile 0 (0.25 and 100)
  // from the original (0.5 and 1).
  fillSpectrum(file, 100.0f);
  EXPECT_EQ(orv_writeSubfile(file, 0, 0.25), 0) << "rewrite";
  EXPECT_EQ(orv_writeSubfile(file, -1, 0.0), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 2);
  EXPECT_EQ(orv_readSubfile(file, 2), -DBL_MAX);
  EXPECT_EQ(orv_readSubfile(file, 0), 0.25);
  EXPECT_EQ(spectrumValue(file, 0), 100.0f);
  EXPECT_EQ(orv_close(file), 0);
  // Two records of 88 bytes put the table at 680: the rewrite reused its place, and the refused
  // writes added nothing to the file.
  EXPECT_EQ(i64(test_support::readBytes(path), kTableOffset), 504 + 2 * 88);
}

TEST_F(Container, TableGrowsPastItsEstimateAndStoresOnlyTheSubfiles) {
  OrvFile* file = create(FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, false, 100);
  for (int i = 0; i < 2500; ++i) {
    fillSpectrum(file, static_cast<float>(i));
    ASSERT_EQ(orv_writeSubfile(file, i, 0.5 * i), 0);
  }
  ASSERT_EQ(orv_close(file), 0);
  const std::vector<uint8_t> b = test_support::readBytes(path);
  // 2500 subfiles at 16 bytes each give 40000. Spare room the table may have gained while growing
  // must not reach the file.
  EXPECT_EQ(i32(b, kTableSize), 2500 * 16);
  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  // Both ends and the neighbours of 1024 and 2048, places where a slip in growing the table would
  // be likely to show. Halves and these whole numbers are exact in floating point, so EXPECT_EQ is
  // fair.
  for (int i : {0, 1023, 1024, 2047, 2048, 2499}) {
    EXPECT_EQ(orv_getTValue(file, i), 0.5 * i);
    EXPECT_EQ(orv_readSubfile(file, i), 0.5 * i);
    EXPECT_EQ(spectrumValue(file, 15), static_cast<float>(i) + 15);
  }
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Container, LargeBlocksRoundTripByteForByte) {
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* raw = orv_createDataDescriptor("Raw", 1);
  orv_setAxisType(raw, 0, TYPE_BYTE);
  orv_setAxisNPts(raw, 0, 200000);
  orv_addEntry(subfiles, raw);
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(), subfiles, 1,
                             FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_CHECKSUM);
  ASSERT_NE(file, kFailedHandle);
  // Goes past the C interface to the block's own array, so that raw bytes can be written and read
  // without conversion.
  orv::DataArray& array = internal(orv_getSubfileDataBlock(file)).getDataArray();
  std::vector<uint8_t> pattern(200000);
  // The product alone repeats every 256 bytes. The shifted term adds 1 every 512, so byte 0 is 0
  // but byte 512 is 1, and a piece stored in a neighbouring piece's place does not compare equal.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  array.writeByte(0, pattern.data(), 200000);
  ASSERT_EQ(orv_writeSubfile(file, 0, 7.0), 0);
  ASSERT_EQ(orv_close(file), 0);

  // In the file: checksum, tValue, then the data, byte for byte.
  const std::vector<uint8_t> b = test_support::readBytes(path);
  // Must be an ASSERT: the copy and the comparison below read at fixed offsets and would run past
  // the end of a shorter file.
  ASSERT_GE(b.size(), 504u + 16u + pattern.size());
  double stored = 0;
  // Offset 512 is 504 plus the 8-byte checksum; the data begins 8 further on, at 520.
  std::memcpy(&stored, b.data() + 512, 8);
  EXPECT_EQ(stored, 7.0);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), b.begin() + 520));

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  ASSERT_EQ(orv_readSubfile(file, 0), 7.0);
  std::vector<uint8_t> back(200000);
  internal(orv_getSubfileDataBlock(file)).getDataArray().readByte(0, back.data(), 200000);
  EXPECT_EQ(back, pattern);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Container, ACorruptRecordFailsAndKeepsTheCurrentSubfile) {
  makeFile(FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM, 3);
  std::vector<uint8_t> b = test_support::readBytes(path);
  // The tValues are in the table, so a record is 8 + 64 = 72 bytes. The byte changed is at 504 +
  // 144 + 8 + 5 = 661, behind the record's own checksum.
  b[504 + 2 * 72 + 8 + 5] ^= 0x01;  // a data byte of record 2
  test_support::writeBytes(path, b);
  OrvFile* file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle) << "records are checked when read";
  // A good read comes first, so that there is a current subfile for the failed read to leave in
  // place.
  EXPECT_EQ(orv_readSubfile(file, 1), 3.0);
  EXPECT_EQ(orv_readSubfile(file, 2), -DBL_MAX);
  EXPECT_EQ(orv_getCurrentIndex(file), 1);
  EXPECT_EQ(orv_close(file), 0);
}

// The texts are held as given while the container is new. The file stores 32 characters of the
// origin, and reading it drops trailing blanks.
TEST_F(Container, HeaderTextsAreCutAndTrimmed) {
  const std::string origin(40, 'o');
  OrvFile* file = orv_create(path.c_str(), origin.c_str(), "caf\xE9", "ends in blanks   ",
                             headerDirectory(), subfileDirectory(), 1, FLAG_TVALUE_TABLE);
  char text[200];
  EXPECT_EQ(orv_getDataOrigin(file, text, 199), 40) << "uncut until the file is read again";
  ASSERT_EQ(orv_close(file), 0);
  file = orv_open(path.c_str(), "r");
  EXPECT_EQ(orv_getDataOrigin(file, text, 199), 32);
  EXPECT_EQ(orv_getApplication(file, text, 199), 4);
  EXPECT_STREQ(text, "caf\xE9");
  EXPECT_EQ(orv_getDescription(file, text, 199), 14);
  EXPECT_STREQ(text, "ends in blanks");
  EXPECT_EQ(orv_close(file), 0);

  file = orv_create(path.c_str(), "a", "b", "   ", headerDirectory(), subfileDirectory(), 1,
                    FLAG_TVALUE_TABLE);
  ASSERT_EQ(orv_close(file), 0);
  file = orv_open(path.c_str(), "r");
  // A text of nothing but blanks comes back as one blank, not as an empty string.
  EXPECT_EQ(orv_getDescription(file, text, 199), 1);
  EXPECT_STREQ(text, " ");
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Container, ClosingReadOnlyChangesNothingAndRewritingKeepsTheFields) {
  makeFile(FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM, 3);
  const std::vector<uint8_t> original = test_support::readBytes(path);
  OrvFile* file = orv_open(path.c_str(), "r");
  // Even a read, which changes the current subfile, must not cause the close to write.
  orv_readSubfile(file, 1);
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(test_support::readBytes(path), original);

  file = orv_open(path.c_str(), "rw");
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(test_support::readBytes(path), original)
      << "an unchanged container is written back as it was";
}

// This layout has no table, so after reopening, the place of the new record depends on the size
// fields of the variable records before it. Reading subfile 0 at the end shows that the append did
// not overwrite the start.
TEST_F(Container, AppendingAfterReopeningForWriting) {
  makeFile(FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE, 2, true);
  OrvFile* file = orv_open(path.c_str(), "rw");
  ASSERT_NE(file, kFailedHandle);
  fillSpectrum(file, 500.0f);
  EXPECT_EQ(orv_writeSubfile(file, 2, 5.0), 0);
  ASSERT_EQ(orv_close(file), 0);
  file = orv_open(path.c_str(), "r");
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 3);
  EXPECT_EQ(orv_readSubfile(file, 2), 5.0);
  EXPECT_EQ(spectrumValue(file, 1), 501.0f);
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_close(file), 0);
}

// The failure value depends on the return type: 0 for text lengths, -1 for counts, flags, indexes
// and status, and -DBL_MAX for tValues.
TEST_F(Container, ClosedHandlesAndNullsGiveFailureValues) {
  char text[8];
  EXPECT_EQ(orv_getSignature(nullptr, text, 7), 0);
  EXPECT_EQ(orv_getFlags(nullptr), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(nullptr), -1);
  EXPECT_EQ(orv_isReadOnly(nullptr), -1);
  EXPECT_EQ(orv_readSubfile(nullptr, 0), -DBL_MAX);
  EXPECT_EQ(orv_writeSubfile(nullptr, 0, 0.0), -1);
  EXPECT_EQ(orv_getIndex(nullptr, 0.0), -1);
  // The two block getters differ: this one gives a pointer with every bit set, the subfile one
  // gives null. Callers that test only for null would miss the first.
  EXPECT_EQ(orv_getHeaderDataBlock(nullptr), reinterpret_cast<DataBlock*>(~uintptr_t{0}));
  EXPECT_EQ(orv_getSubfileDataBlock(nullptr), nullptr);
  EXPECT_EQ(orv_close(nullptr), -1);
}

}  // namespace
