// Failed writes: reported as failures, with nothing counted that is not in the file, and a
// close that failed can be repeated once there is room again.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/expect_failure.h"
#include "support/faulty_file.h"
#include "support/temp_folder.h"

namespace {

using namespace container_fixture;
using namespace orv::test;

class Faults : public ::testing::Test {
 protected:
  // A container whose file may write `budget` more bytes.
  std::unique_ptr<orv::OrvFile> create(int64_t initialBudget) {
    *budget = initialBudget;
    auto container = std::make_unique<orv::OrvFile>(faultyOpener(budget));
    container->create(path.c_str(), orv::WideString::fromCString("a"), orv::WideString::fromCString("b"),
                      orv::WideString::fromCString("c"), reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
                      reinterpret_cast<orv::DataDirectory*>(subfileDirectory()), 4,
                      FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM);
    return container;
  }
  ::OrvFile* handle(orv::OrvFile& container) { return reinterpret_cast<::OrvFile*>(&container); }

  TempFolder folder;
  std::string path = folder.file("faulty.orv");
  std::shared_ptr<int64_t> budget = std::make_shared<int64_t>(0);
};

TEST_F(Faults, AFailedAppendCountsNothing) {
  auto container = create(72 + 10);  // room for one record of 72 bytes
  fillSpectrum(handle(*container), 1.0f);
  EXPECT_EQ(orv_writeSubfile(handle(*container), 0, 1.0), 0);
  EXPECT_EQ(orv_writeSubfile(handle(*container), 1, 2.0), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(handle(*container)), 1);
  EXPECT_EQ(orv_getCurrentIndex(handle(*container)), 0);
  EXPECT_TRUE(throwsWith<orv::IOException>([&] { container->writeSubfile(1, 2.0); },
                                           "IOException --> No space left on device"));

  *budget = 1 << 20;
  ASSERT_EQ(orv_writeSubfile(handle(*container), 1, 2.0), 0) << "the same append once there is room";
  ASSERT_NO_THROW(container->close());
  OrvFile* file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 2);
  EXPECT_EQ(orv_readSubfile(file, 1), 2.0);
  orv_close(file);
}

TEST_F(Faults, AFailedCloseKeepsTheContainerOpenUntilItCanBeWritten) {
  auto container = create(1 << 20);
  for (int i = 0; i < 3; ++i) {
    fillSpectrum(handle(*container), static_cast<float>(i));
    ASSERT_EQ(orv_writeSubfile(handle(*container), i, i + 0.5), 0);
  }
  // Room for the table and the header, not for the directory region.
  for (int64_t room : {int64_t{0}, int64_t{24}, int64_t{24 + 504}}) {
    *budget = room;
    ::OrvFile* file = handle(*container);
    EXPECT_EQ(orv_close(file), -1) << "room " << room;
    EXPECT_EQ(orv_getNumberOfSubfiles(file), 3) << "still open, nothing lost";
    EXPECT_EQ(orv_readSubfile(file, 2), 2.5);
  }
  *budget = 1 << 20;
  ::OrvFile* file = handle(*container.release());
  EXPECT_EQ(orv_close(file), 0);

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 3);
  EXPECT_EQ(orv_getTValue(file, 1), 1.5);
  EXPECT_EQ(orv_readSubfile(file, 2), 2.5);
  EXPECT_EQ(spectrumValue(file, 15), 17.0f);
  orv_close(file);
}

TEST_F(Faults, ACreateThatCannotMakeItsFileLeavesTheDirectoriesWithTheCaller) {
  DataDirectory* header = headerDirectory();
  DataDirectory* subfiles = subfileDirectory();
  const std::string unreachable = folder.file("no/such/folder/x.orv");
  EXPECT_EQ(orv_create(unreachable.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE), kFailedHandle);
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Faults, AFailedOpenCarriesTheSystemsText) {
  orv::OrvFile container;
  try {
    container.open(folder.file("missing.orv").c_str(), "r");
    FAIL() << "a missing file opened";
  } catch (const orv::IOException& e) {
    const std::string text = e.message();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("IOException", 0), std::string::npos) << "the system's text, without prefix";
  }
  EXPECT_TRUE(throwsWith<orv::IOException>([&] { container.flags(); }, "IOException --> File not opened"));
}

}  // namespace
