// SaveFile on Windows: an existing file is replaced through ReplaceFile, which keeps the old
// file's identity (attributes, ACL, creation time where the file system has them) and uses a
// spare name on the way; a read-only file is not replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "support/expect_failure.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;

class SaveWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<double> values = {1.0, 2.0, 3.0};
    document.setSpectrumData(1, 3, values.data(), values.data(), "", "", 0);
  }

  test_support::TempFolder folder;
  SpectrumDocument document;
};

TEST_F(SaveWindowsTest, AnExistingFileIsReplacedAndNothingElseIsLeft) {
  const std::string path = folder.write("kept.spc", std::vector<uint8_t>(700, 9));
  document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
  // Neither the temporary file nor the spare name that ReplaceFile used.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.spc"});
  // A second save replaces the file that the first one made.
  document.setComments("again");
  document.saveFile(path);
  SpectrumDocument again;
  again.openFile(path);
  EXPECT_EQ(again.comments(), "again");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.spc"});
}

TEST_F(SaveWindowsTest, AReadOnlyFileIsNotReplaced) {
  const std::vector<uint8_t> original(10, 4);
  const std::string path = folder.write("read-only.spc", original);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(failsWith([&] { document.saveFile(path); }, message::kUnableToOpenFile));
  EXPECT_EQ(test_support::readBytes(path), original);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"read-only.spc"});
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
}  // namespace pellix
