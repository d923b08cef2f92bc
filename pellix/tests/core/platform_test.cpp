// The platform layer: exclusive files, RawFile, the string table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "spc/raw_file.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using platform::File;

// Tests the platform's file class, the RawFile built for spectrum files and the lookup of strings
// by number. An open file is held exclusively until it is closed, moved from or destroyed, which
// is why the tests put their handles in inner blocks before they open the path again. Failure is
// reported by an invalid handle, a zero count, false or an empty optional, not by an exception.
TEST(Platform, WriteCreatesAndTruncatesReadReadsBack) {
  test_support::TempFolder folder;
  const std::string path = folder.path("file.spc");
  // Opening for reading must not create the file.
  EXPECT_FALSE(File::open(path, File::Access::kRead).valid());
  {
    File file = File::open(path, File::Access::kWrite);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.write("0123456789", 10), 10u);
    EXPECT_TRUE(file.flush());
    // Writing after a seek replaces bytes in place: "ab" goes over "23", and the size stays 10.
    EXPECT_TRUE(file.seek(2));
    EXPECT_EQ(file.write("ab", 2), 2u);
    EXPECT_EQ(file.size(), 10u);
  }
  {
    File file = File::open(path, File::Access::kRead);
    ASSERT_TRUE(file.valid());
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "01ab456789");
    EXPECT_TRUE(file.seek(8));
    // Of the 4 bytes asked for, 2 are left behind position 8. At the end a read returns 0.
    EXPECT_EQ(file.read(buffer, 4), 2u);
    EXPECT_EQ(file.read(buffer, 4), 0u);
    EXPECT_EQ(file.write("x", 1), 0u);  // opened for reading
  }
  {
    // Opening for writing empties the file at once, without any write.
    File file = File::open(path, File::Access::kWrite);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.size(), 0u);
  }
  EXPECT_EQ(test_support::readBytes(path).size(), 0u);
}

TEST(Platform, AnOpenFileCannotBeOpenedAgainNorTruncated) {
  test_support::TempFolder folder;
  const std::string path = folder.write("held.spc", {1, 2, 3});
  {
    File holder = File::open(path, File::Access::kRead);
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(File::open(path, File::Access::kRead).valid());
    EXPECT_FALSE(File::open(path, File::Access::kWrite).valid());
    // The hold passes to the new handle: the old one turns invalid, yet the path stays closed to
    // others until the new handle goes.
    File moved = std::move(holder);
    EXPECT_FALSE(holder.valid());
    EXPECT_TRUE(moved.valid());
    EXPECT_FALSE(File::open(path, File::Access::kRead).valid());
  }
  // The refused attempt to open for writing must not have emptied the file, so exclusion has to
  // take effect before truncation.
  EXPECT_EQ(test_support::readBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  File again = File::open(path, File::Access::kRead);
  EXPECT_TRUE(again.valid());
  again.close();
  EXPECT_FALSE(again.valid());
  // Closing twice is allowed and has no effect the second time.
  again.close();
  EXPECT_TRUE(File::open(path, File::Access::kWrite).valid());
}

TEST(Platform, FoldersAndMissingPathsAreNoFiles) {
  test_support::TempFolder folder;
  std::filesystem::create_directory(folder.path("sub.spc"));
  EXPECT_FALSE(File::open(folder.path("sub.spc"), File::Access::kRead).valid());
  EXPECT_FALSE(File::open(folder.path("sub.spc"), File::Access::kWrite).valid());
  // A missing parent folder is not created.
  EXPECT_FALSE(File::open(folder.path("none/x.spc"), File::Access::kWrite).valid());
  EXPECT_FALSE(File::open("", File::Access::kRead).valid());
  File invalid;
  char buffer[1];
  EXPECT_EQ(invalid.read(buffer, 1), 0u);
  EXPECT_FALSE(invalid.seek(0));
  EXPECT_FALSE(invalid.flush());
  // The size is optional, so that having no file can be told from an empty file, whose size is 0.
  EXPECT_FALSE(invalid.size().has_value());
}

TEST(Platform, RawFileReadsAWholeFileAtOnce) {
  test_support::TempFolder folder;
  std::vector<uint8_t> bytes(100000);
  // Neighbouring bytes differ by 7 modulo 256, so a block that is shifted or lost would show up in
  // the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const std::string path = folder.write("big.spc", bytes);
  spc::RawFile file;
  ASSERT_TRUE(file.open(path, spc::RawFile::Access::kRead));
  char skip[10];
  // Moves the position to 10, so that readAll has to go back to the start.
  EXPECT_EQ(file.read(skip, 10), 10u);
  const std::shared_ptr<spc::FileImage> image =
      file.readAll();  // from the start, wherever the position was
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(std::ranges::equal(image->bytes(), bytes));
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.open(folder.path("missing.spc"), spc::RawFile::Access::kRead));
  // The same RawFile object can be opened again after a close and after a failed open.
  ASSERT_TRUE(file.open(folder.path("new.spc"), spc::RawFile::Access::kWrite));
  EXPECT_EQ(file.write("spc", 3), 3u);
  EXPECT_TRUE(file.flush());
  file.close();
  EXPECT_EQ(test_support::readBytes(folder.path("new.spc")), (std::vector<uint8_t>{'s', 'p', 'c'}));
}

TEST(Platform, StringTableHoldsTheLabelsAndTheModuleName) {
  EXPECT_EQ(platform::loadString(0), "X Axis / Arbitrary Units");
  EXPECT_EQ(platform::loadString(31), "Intensity / Arbitrary Units");
  EXPECT_EQ(platform::loadString(54), "Complex Intensity");
  EXPECT_EQ(platform::loadString(100), "Pellix");
  // The numbers 55 and 99 are the ends of the gap between the last label and the module name.
  EXPECT_FALSE(platform::loadString(55).has_value());
  EXPECT_FALSE(platform::loadString(99).has_value());
  EXPECT_FALSE(platform::loadString(4000).has_value());
}

}  // namespace
}  // namespace pellix
