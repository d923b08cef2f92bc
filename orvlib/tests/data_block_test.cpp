#include "data/data_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/type_codes.h"
#include "io/machine_code.h"
#include "support/descriptors.h"
#include "support/expect_failure.h"

namespace orv {
namespace {

using test::item;

WideString text(const char* s) { return WideString::fromCString(s); }

// A block over a new zero-filled array of the directory's static size, behind `prefix` bytes.
std::unique_ptr<DataBlock> newBlock(DataDirectory& directory, int32_t prefix = 0) {
  auto array = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, prefix,
                                          static_cast<int32_t>(directory.dataSize()));
  return std::make_unique<DataBlock>(directory, std::move(array));
}

TEST(DataBlock, EmptyDirectoryMakesAnEmptyBlock) {
  DataDirectory directory;
  EXPECT_EQ(newBlock(directory)->totalSize(), 0);
}

TEST(DataBlock, ItemSizesFollowTheirRules) {
  DataDirectory directory;
  directory.addEntry(item("Gain", TYPE_DOUBLE));                  // 8
  directory.addEntry(item("Wide", TYPE_STRING, 0));               // variable: 4 + 2n
  directory.addEntry(item("Narrow", TYPE_ASCII_STRING, 0));       // variable: up to the NUL
  directory.addEntry(item("FixedWide", TYPE_STRING, 5));          // 2N, no length field
  directory.addEntry(item("FixedNarrow", TYPE_ASCII_STRING, 6));  // N
  auto blob = item("Blob", TYPE_INT, 3);
  blob->setSizePrefixed(1);  // 4 + stored count
  directory.addEntry(std::move(blob));

  auto block = newBlock(directory);
  const int32_t expected[] = {8, 4, 1, 10, 6, 4};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(block->itemSize(i), expected[i]) << i;
  EXPECT_EQ(block->offset(6), 33);
  EXPECT_EQ(block->totalSize(), 33);
  EXPECT_GT(block->getDataArray().length(), block->totalSize())
      << "static sizes of fixed strings are larger";
}

TEST(DataBlock, CoordinateArraysCountWhereTheRulesSaySo) {
  DataDirectory directory;
  auto spectrum = std::make_unique<DataDescriptor>(text("Spectrum"), 2);
  spectrum->setAxisType(0, TYPE_FLOAT);
  spectrum->setAxisNPts(0, 1);
  spectrum->setAxisNPts(1, 4);
  spectrum->setAxisType(1, TYPE_DOUBLE);
  directory.addEntry(std::move(spectrum));
  auto label = std::make_unique<DataDescriptor>(text("Label"), 2);
  label->setAxisType(0, TYPE_ASCII_STRING);
  label->setAxisNPts(0, 3);
  label->setAxisNPts(1, 2);
  label->setAxisType(1, TYPE_FLOAT);
  directory.addEntry(std::move(label));
  auto block = newBlock(directory);
  EXPECT_EQ(block->itemSize(0), 16 + 32);
  EXPECT_EQ(block->itemSize(1), 3 + 8) << "fixed 8-bit text keeps its coordinate arrays";
}

TEST(DataBlock, StoredLengthsThatLeaveTheBytesAreRefused) {
  DataDirectory directory;
  directory.addEntry(item("Wide", TYPE_STRING, 0));
  auto array = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, 0, 4);
  // A negative count is refused even when the size it gives would fit: the item would end
  // inside its own count, under the next item.
  for (int32_t stored : {1, -3, INT32_MAX, -1, -2}) {
    array->writeInt(0, stored);
    auto copy = DataArray::createDataArray(
        MACHINE_CODE_INTEL, std::vector<uint8_t>(array->buffer(), array->buffer() + 4), 0, 4);
    EXPECT_THROW(DataBlock(directory, std::move(copy)), IndexOutOfBoundsException) << stored;
  }
  DataDirectory prefixed;
  auto blob = item("Blob", TYPE_BYTE, 8);
  blob->setSizePrefixed(1);
  prefixed.addEntry(std::move(blob));
  prefixed.addEntry(item("Gain", TYPE_DOUBLE));
  for (int32_t stored : {-1, -4, INT32_MIN}) {
    auto bytes = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, 0, 12);
    bytes->writeInt(0, stored);
    EXPECT_THROW(DataBlock(prefixed, std::move(bytes)), IndexOutOfBoundsException) << stored;
  }

  DataDirectory text8;
  text8.addEntry(item("Narrow", TYPE_ASCII_STRING, 0));
  auto noNul = DataArray::createDataArray(MACHINE_CODE_INTEL, std::vector<uint8_t>{'a', 'b'}, 0, 2);
  EXPECT_THROW(DataBlock(text8, std::move(noNul)), IndexOutOfBoundsException);
}

TEST(DataBlock, ResizeKeepsThePrefixAndTheOtherItems) {
  DataDirectory directory;
  directory.addEntry(item("Wide", TYPE_STRING, 0));
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  directory.addEntry(item("Count", TYPE_INT));
  auto block = newBlock(directory, 12);
  DataArray& array = block->getDataArray();
  for (int i = 0; i < 12; ++i) array.buffer()[i] = static_cast<uint8_t>(0xA0 + i);
  array.writeDouble(block->offset(1), 2.5);
  array.writeInt(block->offset(2), -9);

  for (int32_t newSize : {4 + 2 * 7, 4 + 2 * 2, 4}) {
    const int32_t delta = newSize - block->itemSize(0);
    const int32_t before[] = {block->offset(1), block->offset(2), block->offset(3)};
    block->resizeItem(0, newSize);
    array.writeInt(0, (newSize - 4) / 2);  // the caller writes the item next
    EXPECT_EQ(block->itemSize(0), newSize);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(block->offset(k + 1), before[k] + delta);
    EXPECT_EQ(array.offset(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(array.buffer()[i], 0xA0 + i) << "prefix byte " << i;
    EXPECT_EQ(array.readDouble(block->offset(1)), 2.5);
    EXPECT_EQ(array.readInt(block->offset(2)), -9);
    EXPECT_EQ(array.length(), block->totalSize());
  }
  EXPECT_THROW(block->resizeItem(3, 4), IndexOutOfBoundsException);
  EXPECT_THROW(block->resizeItem(0, -1), IllegalArgumentException);
}

}  // namespace
}  // namespace orv
