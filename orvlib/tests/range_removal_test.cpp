// Deleting and keeping ranges of subfiles, for each way records are found.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/container_reader.h"
#include "support/faulty_file.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using namespace orv::test;

// The bytes each record carries besides its content, taken from the engine's own decoding of the
// flags. KeepingARangeMovesItToTheFront adds them up to predict where the records end.
int32_t FeatureRecordHeader(int flags) {
  return orv::FeatureSwitches::decode(flags).recordHeaderSize;
}

// The flags decide where tValues are kept and how a record is located. When `variable` is set,
// records differ in length, so those layouts carry either size fields or an offset column; fixed
// ones can do without.
struct Layout {
  const char* what;
  int flags;
  bool variable;
};
const Layout kLayouts[] = {
    {"fixed, tValue column", FLAG_TVALUE_TABLE, false},
    {"fixed, tValues in records", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_CHECKSUM, false},
    {"fixed, both columns", FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, false},
    {"variable, size fields", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC, true},
    {"variable, offset column", FLAG_SUBFILE_TVALUE | FLAG_INDEX_TABLE, true},
    {"variable, both columns", FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM, true},
};

// Runs each test once per layout. make() ties tValue and content to the original index, so
// formerIndexes() can tell which subfiles survived an operation and in what order.
// afterReopening() repeats that from the file and belongs after orv_close().
class Ranges : public ::testing::TestWithParam<Layout> {
 protected:
  // An open read-write container with `count` subfiles: subfile i has tValue i and spectrum
  // values starting at 100 i; in variable layouts its label has i % 3 characters.
  OrvFile* make(int count) {
    OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(),
                               subfileDirectory(GetParam().variable), 4, GetParam().flags);
    EXPECT_NE(file, kFailedHandle);
    for (int i = 0; i < count; ++i) {
      if (GetParam().variable) {
        // Label lengths run 0, 1, 2, 0 and so on, so neighbouring records differ in size and a
        // move by a constant record length would garble them.
        orv_writeAsciiString(orv_getSubfileDataBlock(file), "Label",
                             std::string(static_cast<size_t>(i % 3), 'L').c_str());
      }
      fillSpectrum(file, 100.0f * static_cast<float>(i));
      EXPECT_EQ(orv_writeSubfile(file, i, i), 0);
    }
    return file;
  }
  // The former indexes of the subfiles the container now holds, in order.
  std::vector<int> formerIndexes(OrvFile* file) {
    std::vector<int> result;
    for (int i = 0; i < orv_getNumberOfSubfiles(file); ++i) {
      // The read has to come first: it loads the subfile into the data block that spectrumValue()
      // looks at. A subfile with tValue 3 must start with 300.
      const double t = orv_readSubfile(file, i);
      EXPECT_EQ(spectrumValue(file, 0), static_cast<float>(100 * t))
          << "content follows the tValue";
      EXPECT_EQ(orv_getTValue(file, i), t);
      result.push_back(static_cast<int>(t));
    }
    return result;
  }
  std::vector<int> afterReopening() {
    OrvFile* file = orv_open(path.c_str(), "r");
    EXPECT_NE(file, kFailedHandle);
    std::vector<int> result = formerIndexes(file);
    orv_close(file);
    return result;
  }

  TempFolder folder;
  // Uses `folder`, so it has to be declared after it.
  std::string path = folder.path("ranges.orv");
};

TEST_P(Ranges, DeletingTheMiddleRenumbersTheRest) {
  OrvFile* file = make(6);
  // Both ends are included: subfiles 1 and 2 go, and former 3 becomes index 1. That is why the
  // tValue nearest to 3.2 is then found at index 1.
  ASSERT_EQ(orv_deleteSubfiles(file, 1, 2), 0);
  EXPECT_EQ(formerIndexes(file), (std::vector<int>{0, 3, 4, 5}));
  EXPECT_EQ(orv_getIndex(file, 3.2), 1);
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(afterReopening(), (std::vector<int>{0, 3, 4, 5}));
}

TEST_P(Ranges, KeepingARangeMovesItToTheFront) {
  OrvFile* file = make(20);
  ASSERT_EQ(orv_keepSubfiles(file, 5, 9), 0);
  EXPECT_EQ(formerIndexes(file), (std::vector<int>{5, 6, 7, 8, 9}));
  fillSpectrum(file, 100.0f * 42);
  // Five subfiles remain, so index 5 is the next free one.
  ASSERT_EQ(orv_writeSubfile(file, 5, 42.0), 0) << "an append follows the kept records";
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(afterReopening(), (std::vector<int>{5, 6, 7, 8, 9, 42}));
  // No gap: the table (or the directories) start right after the six records.
  const std::vector<uint8_t> b = test_support::readBytes(path);
  int64_t records = 0;
  for (int i = 0; i < 6; ++i) {
    // The kept labels have 2, 0, 1, 2 and 0 characters. The appended record's label is empty, as
    // nothing sets it after formerIndexes() last read former subfile 9. With six NULs that makes
    // 11 bytes, so a variable layout has 11 + 6 * 64 = 395 bytes plus six record headers; a fixed
    // one has 384 plus headers.
    records += (GetParam().variable ? (i < 5 ? (5 + i) % 3 : 0) + 1 : 0) + 64 +
               FeatureRecordHeader(GetParam().flags);
  }
  EXPECT_EQ(i64(b, kTableOffset), 504 + records);
}

TEST_P(Ranges, DeletingEverythingLeavesAnEmptyContainer) {
  OrvFile* file = make(3);
  ASSERT_EQ(orv_deleteSubfiles(file, 0, 2), 0);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 0);
  fillSpectrum(file, 700.0f);
  // An emptied container still takes appends, starting again at index 0.
  ASSERT_EQ(orv_writeSubfile(file, 0, 7.0), 0);
  ASSERT_EQ(orv_close(file), 0);
  EXPECT_EQ(afterReopening(), (std::vector<int>{7}));
}

TEST_P(Ranges, EmptyAndWholeRangesAndBadIndexes) {
  OrvFile* file = make(4);
  EXPECT_EQ(orv_deleteSubfiles(file, 2, 1), 0);
  // A range that ends before it starts is empty and accepted. For keeping, this means that nothing
  // is removed, not that everything is.
  EXPECT_EQ(orv_keepSubfiles(file, 3, 0), 0);
  EXPECT_EQ(orv_keepSubfiles(file, 0, 3), 0);
  // With four subfiles the last valid index is 3. A range that is only partly valid is refused as
  // a whole, not clipped.
  EXPECT_EQ(orv_deleteSubfiles(file, 2, 4), -1);
  EXPECT_EQ(orv_deleteSubfiles(file, -1, 0), -1);
  EXPECT_EQ(orv_keepSubfiles(file, 1, 4), -1);
  EXPECT_EQ(formerIndexes(file), (std::vector<int>{0, 1, 2, 3})) << "refused ranges move nothing";
  ASSERT_EQ(orv_deleteSubfiles(file, 0, 3), 0);
  EXPECT_EQ(orv_keepSubfiles(file, 0, 0), -1) << "an empty container has no subfile 0";
  ASSERT_EQ(orv_close(file), 0);
}

// The tests are named by number because the descriptions contain spaces and commas, which
// GoogleTest does not allow in parameter names.
INSTANTIATE_TEST_SUITE_P(EveryLayout, Ranges, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return "layout" + std::to_string(param.index); });

TEST(RangesReadOnly, AReadOnlyContainerRefusesBoth) {
  TempFolder folder;
  const std::string path = folder.path("ro.orv");
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(), subfileDirectory(), 1,
                             FLAG_TVALUE_TABLE);
  fillSpectrum(file, 0.0f);
  // One subfile is stored, so that the range 0 to 0 exists and the refusals below come from the
  // read-only access.
  orv_writeSubfile(file, 0, 0.0);
  orv_close(file);
  file = orv_open(path.c_str(), "r");
  EXPECT_EQ(orv_deleteSubfiles(file, 0, 0), -1);
  EXPECT_EQ(orv_keepSubfiles(file, 0, 0), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 1);
  orv_close(file);
}

TEST(RangesStoredTable, OffsetsDropByTheRemovedLength) {
  TempFolder folder;
  const std::string path = folder.path("offsets.orv");
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", headerDirectory(), subfileDirectory(), 1,
                             FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE);
  for (int i = 0; i < 5; ++i) {
    fillSpectrum(file, 0.0f);
    orv_writeSubfile(file, i, i);
  }
  ASSERT_EQ(orv_deleteSubfiles(file, 1, 1), 0);
  ASSERT_EQ(orv_close(file), 0);
  const std::vector<uint8_t> b = test_support::readBytes(path);
  const size_t table = static_cast<size_t>(i64(b, kTableOffset));
  // Four entries remain, each with an 8-byte offset and an 8-byte tValue.
  EXPECT_EQ(i32(b, kTableSize), 4 * 16);
  // Records are 64 bytes long and start at 504. Former subfile 2 lay at 504 + 128 and moves down
  // by the one removed record to 504 + 64.
  const int64_t expected[] = {504, 504 + 64, 504 + 128, 504 + 192};
  const double tValues[] = {0, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i64(b, table + 8 * i), expected[i]);
    // The columns follow one another: all four offsets fill the first 32 bytes, then come the
    // tValues.
    EXPECT_EQ(f64(b, table + 32 + 8 * i), tValues[i]);
  }
}

// A move that fails loses nothing: the range is gone, and the records behind it reach their
// places with the next operation that can write them.
TEST(RangesFaults, AFailedMoveIsFinishedOnceTheFileCanBeWritten) {
  TempFolder folder;
  const std::string path = folder.path("faulty.orv");
  auto plan = std::make_shared<FaultPlan>();
  // The engine class is used directly because it accepts a source of files that fail on demand.
  // The object lives on the stack, so it is closed through container.close(), while the C
  // functions reach it through a cast pointer.
  orv::OrvFile container(faultyFiles(plan));
  container.create(path.c_str(), orv::WideString::fromCString("a"),
                   orv::WideString::fromCString("b"), orv::WideString::fromCString("c"),
                   reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
                   reinterpret_cast<orv::DataDirectory*>(subfileDirectory()), 4,
                   FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM);
  ::OrvFile* file = reinterpret_cast<::OrvFile*>(&container);
  for (int i = 0; i < 6; ++i) {
    fillSpectrum(file, 100.0f * static_cast<float>(i));
    ASSERT_EQ(orv_writeSubfile(file, i, i), 0);
  }
  // The first write journals the bytes the move overwrites; the move's writes fail.
  plan->failWritesFrom = plan->writes + 2;
  // Here -1 does not mean that nothing changed. Repeating the call would remove a further subfile.
  EXPECT_EQ(orv_deleteSubfiles(file, 1, 1), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 5) << "the range is gone all the same";
  EXPECT_EQ(orv_getTValue(file, 1), 2.0) << "the table needs no file";
  EXPECT_EQ(orv_readSubfile(file, 1), -DBL_MAX)
      << "reading would finish the move, which still cannot write";
  // The failed close leaves the container open and usable, which the rest of the test relies on.
  EXPECT_THROW(container.close(), orv::IOException) << "nor can close";

  plan->clearFaults();
  // Former subfile 5 is now at index 4, the last of the five.
  EXPECT_EQ(orv_readSubfile(file, 4), 5.0) << "the move is finished first";
  EXPECT_EQ(spectrumValue(file, 0), 500.0f);
  fillSpectrum(file, 900.0f);
  ASSERT_EQ(orv_writeSubfile(file, 5, 9.0), 0);
  ASSERT_NO_THROW(container.close());
  OrvFile* reopened = orv_open(path.c_str(), "r");
  ASSERT_NE(reopened, kFailedHandle);
  // The appended subfile fits the same rule as the others, with tValue 9 and values from 900, so
  // one loop checks all six.
  const double expected[] = {0, 2, 3, 4, 5, 9};
  ASSERT_EQ(orv_getNumberOfSubfiles(reopened), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(orv_readSubfile(reopened, i), expected[i]);
    EXPECT_EQ(spectrumValue(reopened, 0), 100.0f * static_cast<float>(expected[i]));
  }
  orv_close(reopened);
}

}  // namespace
