// The exported directory and block functions, on blocks made here.
#include <gtest/gtest.h>

#include "data/data_block.h"
#include "data/type_codes.h"
#include "io/machine_code.h"
#include "orvlib.h"

namespace {

// Builds a directory of three one-axis double descriptors, with "Gain" both first and last, and a
// block on top of it, so that lookup by name, by index and with a repeated name can be tried on
// known positions.
struct BlockFixture : ::testing::Test {
  void SetUp() override {
    directory = orv_createDataDirectory(17);
    ASSERT_NE(directory, nullptr);
    owned.reset(reinterpret_cast<orv::DataDirectory*>(directory));  // no container takes it over
    for (const char* name : {"Gain", "Offset", "Gain"}) {
      DataDescriptor* d = orv_createDataDescriptor(name, 1);
      orv_setAxisType(d, 0, TYPE_DOUBLE);
      orv_setAxisNPts(d, 0, 1);
      // A successful add hands the descriptor over to the directory, which is why the fixture
      // never deletes one.
      ASSERT_EQ(orv_addEntry(directory, d), 0);
    }
    auto& internal = *reinterpret_cast<orv::DataDirectory*>(directory);
    // The 24 bytes are the three items of one 8-byte double each.
    block = std::make_unique<orv::DataBlock>(
        internal, orv::DataArray::createDataArray(orv::MACHINE_CODE_INTEL, {}, 0, 24));
  }
  DataBlock* handle() { return reinterpret_cast<DataBlock*>(block.get()); }

  DataDirectory* directory = nullptr;
  std::unique_ptr<orv::DataDirectory> owned;
  // Declared after owned, so it is destroyed first: the block was built on a reference to that
  // directory.
  std::unique_ptr<orv::DataBlock> block;
};

TEST_F(BlockFixture, LooksUpEntriesOfTheBlocksDirectory) {
  EXPECT_EQ(orv_getDataDirectory(handle()), directory);
  EXPECT_EQ(orv_getDataDescriptorNbrEntries(handle()), 3);
  // "Gain" stands at indices 0 and 2; the first match wins.
  EXPECT_EQ(orv_getParamIndex(handle(), "Gain"), 0);
  EXPECT_EQ(orv_getParamIndex(handle(), "Offset"), 1);
  EXPECT_EQ(orv_getParamIndex(handle(), "gain"), -1);
  EXPECT_EQ(orv_getDataDescriptor(handle(), "Missing"), nullptr);
  EXPECT_EQ(orv_getDataDescriptor(handle(), "Offset"), orv_getDataDescriptorByIndex(handle(), 1));
  EXPECT_EQ(orv_getDataDescriptorFromDD(directory, "Gain"),
            orv_getDataDescriptorByIndex(handle(), 0));
  // Three entries make 0 to 2 the valid indices, so 3 is the first one past the end.
  EXPECT_EQ(orv_getDataDescriptorByIndex(handle(), 3), nullptr);
  EXPECT_EQ(orv_getDataDescriptorByIndex(handle(), -1), nullptr);
}

TEST_F(BlockFixture, NullArgumentsGiveTheFailureValues) {
  EXPECT_EQ(orv_getDataDirectory(nullptr), nullptr);
  EXPECT_EQ(orv_getDataDescriptorNbrEntries(nullptr), 0);
  EXPECT_EQ(orv_getDataDescriptorByIndex(nullptr, 0), nullptr);
  EXPECT_EQ(orv_getDataDescriptor(nullptr, "Gain"), nullptr);
  EXPECT_EQ(orv_getDataDescriptor(handle(), nullptr), nullptr);
  EXPECT_EQ(orv_getDataDescriptorFromDD(nullptr, "Gain"), nullptr);
  EXPECT_EQ(orv_getParamIndex(nullptr, "Gain"), -1);
  EXPECT_EQ(orv_getParamIndex(handle(), nullptr), -1);
}

TEST(DirectoryApi, AddEntryRefusesNullAndDescriptorsAlreadyOwned) {
  DataDirectory* first = orv_createDataDirectory(0);
  DataDirectory* second = orv_createDataDirectory(0);
  DataDescriptor* d = orv_createDataDescriptor("Gain", 1);
  EXPECT_EQ(orv_addEntry(first, nullptr), -1);
  EXPECT_EQ(orv_addEntry(nullptr, d), -1);
  EXPECT_EQ(orv_addEntry(first, d), 0);
  // The two refused adds above left d free, so first could still take it. From then on neither
  // another directory nor the same one accepts it again, and deleting first is enough to clean up.
  EXPECT_EQ(orv_addEntry(second, d), -1);
  EXPECT_EQ(orv_addEntry(first, d), -1);
  EXPECT_EQ(orv_getDataDescriptorFromDD(second, "Gain"), nullptr);
  delete reinterpret_cast<orv::DataDirectory*>(first);
  delete reinterpret_cast<orv::DataDirectory*>(second);
}

}  // namespace
