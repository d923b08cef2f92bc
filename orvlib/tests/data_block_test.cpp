/*
 * Checks how a DataBlock splits the bytes of a DataArray into consecutive items, one per directory
 * entry, and keeps their offsets right while items change size. The blocks start over zero-filled
 * arrays, so a variable-size item begins at its smallest size; the tests then write, resize and
 * compare sizes, offsets and raw bytes. TextBlock drives longer sequences: it writes texts through
 * the block, keeps its own copy of them and rebuilds the expected bytes from that copy. Item
 * offsets count from the start of the window, behind the prefix, while array.buffer() starts at
 * the prefix itself.
 */
#include "data/data_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/type_codes.h"
#include "data/typed_access.h"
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
  // The three ints do not count here: with a size prefix the item is four bytes plus the stored
  // count, and that count is 0 in a zero-filled array.
  auto blob = item("Blob", TYPE_INT, 3);
  blob->setSizePrefixed(1);  // 4 + stored count
  directory.addEntry(std::move(blob));

  auto block = newBlock(directory);
  const int32_t expected[] = {8, 4, 1, 10, 6, 4};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(block->itemSize(i), expected[i]) << i;
  // Index 6 is one past the last item, where offset() gives the end of the block: 8 + 4 + 1 + 10 +
  // 6 + 4 = 33.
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
  // Four floats followed by four stored double coordinates.
  EXPECT_EQ(block->itemSize(0), 16 + 32);
  // The text takes its three bytes once, not once per point; the two points count in the float
  // coordinates, 2 * 4 = 8.
  EXPECT_EQ(block->itemSize(1), 3 + 8) << "fixed 8-bit text keeps its coordinate arrays";
}

TEST(DataBlock, StoredLengthsThatLeaveTheBytesAreRefused) {
  DataDirectory directory;
  directory.addEntry(item("Wide", TYPE_STRING, 0));
  auto array = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, 0, 4);
  // A negative count is refused even when the size it gives would fit: the item would end
  // inside its own count, under the next item.
  for (int32_t stored : {1, -3, INT32_MAX, -1, -2}) {
    // With four bytes available, 1 needs 4 + 2 = 6, and INT32_MAX would overflow a 32-bit size. -1
    // gives 2 and -2 gives 0, which both fit, so a check of the size alone would let them through.
    array->writeInt(0, stored);
    // The block takes its array by move, so each round hands over a fresh copy and keeps the
    // original for the next stored value.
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
    // Twelve bytes are just enough for a count of 0 and the double. A count of -1 would make the
    // blob 3 bytes and the total 11, which fits, so the sign has to be checked by itself.
    auto bytes = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, 0, 12);
    bytes->writeInt(0, stored);
    EXPECT_THROW(DataBlock(prefixed, std::move(bytes)), IndexOutOfBoundsException) << stored;
  }

  DataDirectory text8;
  text8.addEntry(item("Narrow", TYPE_ASCII_STRING, 0));
  // The search for the NUL must give up at the end of the two bytes.
  auto noNul = DataArray::createDataArray(MACHINE_CODE_INTEL, std::vector<uint8_t>{'a', 'b'}, 0, 2);
  EXPECT_THROW(DataBlock(text8, std::move(noNul)), IndexOutOfBoundsException);
}

TEST(DataBlock, ResizeKeepsThePrefixAndTheOtherItems) {
  DataDirectory directory;
  directory.addEntry(item("Wide", TYPE_STRING, 0));
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  directory.addEntry(item("Count", TYPE_INT));
  auto block = newBlock(directory, 12);
  // This reference is used across all the resizes below, so resizeItem must keep the same
  // DataArray object even when its bytes have to move.
  DataArray& array = block->getDataArray();
  for (int i = 0; i < 12; ++i) array.buffer()[i] = static_cast<uint8_t>(0xA0 + i);
  array.writeDouble(block->offset(1), 2.5);
  array.writeInt(block->offset(2), -9);

  // The sizes 18, 8 and 4 grow the item once and shrink it twice, so the items behind it move by
  // +14, -10 and -4 bytes.
  for (int32_t newSize : {4 + 2 * 7, 4 + 2 * 2, 4}) {
    const int32_t delta = newSize - block->itemSize(0);
    const int32_t before[] = {block->offset(1), block->offset(2), block->offset(3)};
    block->resizeItem(0, newSize);
    // The size of a wide string follows from its stored count, so 18 bytes need a count of 7
    // before itemSize can agree.
    array.writeInt(0, (newSize - 4) / 2);  // the caller writes the item next
    EXPECT_EQ(block->itemSize(0), newSize);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(block->offset(k + 1), before[k] + delta);
    EXPECT_EQ(array.offset(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(array.buffer()[i], 0xA0 + i) << "prefix byte " << i;
    EXPECT_EQ(array.readDouble(block->offset(1)), 2.5);
    EXPECT_EQ(array.readInt(block->offset(2)), -9);
    // After a resize the window ends with the last item, without the spare room of the static
    // size.
    EXPECT_EQ(array.length(), block->totalSize());
  }
  // Index 3 is valid for offset(), as the end of the block, but it names no item to resize.
  EXPECT_THROW(block->resizeItem(3, 4), IndexOutOfBoundsException);
  EXPECT_THROW(block->resizeItem(0, -1), IllegalArgumentException);
}

// Eight variable-length 8-bit texts around a double, behind a 12-byte prefix. Each step
// writes one text; after each, the window must be exactly the texts and the double back to
// back, whatever the tail moves, spare room and pending offset shifts did on the way.
class TextBlock {
 public:
  static constexpr int32_t kPrefix = 12;
  static constexpr int32_t kTexts = 8;
  static constexpr int32_t kDouble = 3;  // the item between texts 2 and 3

  TextBlock() : texts_(kTexts) {
    // Nine entries hold the eight texts and the double. The T names carry item numbers, so T3 does
    // not occur.
    for (int32_t i = 0; i < kTexts + 1; ++i) {
      directory_.addEntry(i == kDouble
                              ? item("Gain", TYPE_DOUBLE)
                              : item(("T" + std::to_string(i)).c_str(), TYPE_ASCII_STRING, 0));
    }
    // Zero bytes make each text a lone NUL, which matches the empty strings in texts_; the double
    // therefore starts at offset 3.
    block_ = newBlock(directory_, kPrefix);
    DataArray& array = block_->getDataArray();
    for (int32_t i = 0; i < kPrefix; ++i) array.buffer()[i] = static_cast<uint8_t>(0xA0 + i);
    array.writeDouble(block_->offset(kDouble), 2.5);
  }

  // The value must not contain a NUL, because the block receives it as a C string while texts_
  // keeps the whole std::string.
  void write(int32_t text, const std::string& value) {
    writeAsciiString(*block_, itemOf(text), WideString::fromCString(value.c_str()));
    texts_[static_cast<size_t>(text)] = value;
  }

  ::testing::AssertionResult holdsTheTexts() const {
    // Lays out texts_ by hand as the expected window and collects ten offsets on the way: nine
    // items and the end. The first mismatch is reported, with offsets checked before bytes so that
    // a wrong shift is named as such.
    std::vector<uint8_t> expected;
    std::vector<int32_t> offsets;
    for (int32_t t = 0; t < kTexts; ++t) {
      // The double lies in front of text 3, so its offset and bytes go in before those of that
      // text.
      if (t == kDouble) {
        offsets.push_back(static_cast<int32_t>(expected.size()));
        const uint8_t gain[] = {0, 0, 0, 0, 0, 0, 4, 0x40};  // 2.5
        expected.insert(expected.end(), gain, gain + 8);
      }
      offsets.push_back(static_cast<int32_t>(expected.size()));
      const std::string& value = texts_[static_cast<size_t>(t)];
      expected.insert(expected.end(), value.begin(), value.end());
      expected.push_back(0);
    }
    offsets.push_back(static_cast<int32_t>(expected.size()));
    const DataArray& array = block_->getDataArray();
    for (int32_t i = 0; i < kPrefix; ++i) {
      if (array.buffer()[i] != 0xA0 + i) return ::testing::AssertionFailure() << "prefix " << i;
    }
    for (int32_t i = 0; i <= kTexts + 1; ++i) {
      if (block_->offset(i) != offsets[static_cast<size_t>(i)])
        return ::testing::AssertionFailure() << "offset " << i;
    }
    // This must come before the byte comparison, which reads expected.size() bytes from the buffer
    // and relies on the window being that long.
    if (array.offset() != kPrefix || array.length() != static_cast<int32_t>(expected.size()) ||
        block_->totalSize() != array.length()) {
      return ::testing::AssertionFailure() << "window " << array.offset() << "+" << array.length()
                                           << ", totalSize " << block_->totalSize();
    }
    if (!std::equal(expected.begin(), expected.end(), array.buffer() + kPrefix))
      return ::testing::AssertionFailure() << "the window's bytes";
    return ::testing::AssertionSuccess();
  }

  // Texts 0 to 2 are items 0 to 2; later ones skip the double, so text 7 is item 8.
  static int32_t itemOf(int32_t text) { return text < kDouble ? text : text + 1; }
  DataBlock& block() { return *block_; }

 private:
  // Declared before block_, which is built from it, so that it is destroyed after the block.
  DataDirectory directory_;
  std::unique_ptr<DataBlock> block_;
  std::vector<std::string> texts_;
};

struct TextStep {
  int32_t text;
  int32_t length;
};

std::vector<TextStep> randomSteps() {
  // A fixed seed and a plain remainder give the same steps with any standard library; the standard
  // distributions may differ between libraries. Lengths run from 0 to 39, so empty texts occur
  // too.
  std::mt19937 random(31);
  std::vector<TextStep> steps;
  for (int k = 0; k < 400; ++k) {
    steps.push_back(
        {static_cast<int32_t>(random() % TextBlock::kTexts), static_cast<int32_t>(random() % 40)});
  }
  return steps;
}

TEST(DataBlock, TextsResizedInAnyOrderLeaveTheOtherItemsInPlace) {
  const struct {
    const char* what;
    std::vector<TextStep> steps;
  } cases[] = {
      {"front to back", {{0, 5}, {1, 9}, {2, 1}, {3, 30}, {4, 2}, {5, 7}, {6, 3}, {7, 12}}},
      {"back to front", {{7, 12}, {6, 3}, {5, 7}, {4, 2}, {3, 30}, {2, 1}, {1, 9}, {0, 5}}},
      {"far apart, to and fro", {{6, 4}, {1, 8}, {7, 2}, {0, 20}, {4, 6}, {2, 3}, {5, 1}}},
      {"one text grown, shrunk, emptied, grown", {{2, 3}, {2, 30}, {2, 29}, {2, 0}, {2, 64}}},
      {"shrinks leave bytes behind the window that growth takes again",
       {{7, 60}, {0, 60}, {7, 0}, {0, 1}, {4, 90}, {3, 2}, {4, 1}, {1, 70}, {6, 5}}},
      {"random", randomSteps()},
  };
  for (const auto& c : cases) {
    TextBlock block;
    int step = 0;
    for (const TextStep& s : c.steps) {
      // The letter changes from step to step, so bytes left from an earlier write of the same text
      // do not pass for the new ones.
      block.write(s.text,
                  std::string(static_cast<size_t>(s.length), static_cast<char>('a' + step % 26)));
      // An assertion that ends the test, since later steps would build on a block that is already
      // wrong.
      ASSERT_TRUE(block.holdsTheTexts()) << c.what << ", step " << step;
      ++step;
    }
  }
}

TEST(DataBlock, BoundsEndAtTheWindowWhateverLiesBehindIt) {
  TextBlock block;
  block.write(0, std::string(200, 'x'));
  block.write(0, "");
  DataBlock& b = block.block();
  const DataArray& array = b.getDataArray();
  // With all texts empty this is 8 NULs + 8 bytes of the double = 16, while the buffer still has
  // the room of the 200 characters.
  const int32_t end = b.totalSize();
  ASSERT_GT(array.bufferSize() - array.offset(), end + 100) << "bytes of the long text remain";
  EXPECT_THROW(array.readByte(end), IndexOutOfBoundsException);
  // Two of the four bytes lie inside the window; a read that is partly outside is refused as a
  // whole.
  EXPECT_THROW(array.readInt(end - 2), IndexOutOfBoundsException);
  EXPECT_THROW(b.getDataArray().writeByte(end, array.buffer(), 1), IndexOutOfBoundsException);

  // The last text without its NUL: the search stops at the window's end, not at a zero behind.
  const int32_t last = TextBlock::itemOf(TextBlock::kTexts - 1);
  const uint8_t x = 'x';
  // The last text is empty, so the final byte of the window is its NUL.
  b.getDataArray().writeByte(end - 1, &x, 1);
  EXPECT_THROW(readAsciiString(b, last), IndexOutOfBoundsException);
  EXPECT_THROW(b.itemSize(last), IndexOutOfBoundsException);
}

TEST(DataBlock, AGrownItemStartsZeroFilledOverStaleBytes) {
  TextBlock block;
  block.write(1, std::string(80, 'x'));
  block.write(1, "");
  DataBlock& b = block.block();
  const int32_t item = TextBlock::itemOf(1);
  // The shrink need not erase the 80 letters, so the grown item may cover some of them; resizeItem
  // has to clear its bytes.
  b.resizeItem(item, 60);
  // Taken after the resize, because growth may give the array another buffer.
  const uint8_t* bytes = b.getDataArray().buffer() + TextBlock::kPrefix + b.offset(item);
  EXPECT_EQ(std::count(bytes, bytes + 60, 0), 60);
}

// A directory may gain entries after a block was laid out from it; the block knows only
// the items it laid out.
TEST(DataBlock, AnEntryAddedAfterTheLayoutIsNoItemOfTheBlock) {
  DataDirectory directory;
  directory.addEntry(item("Wide", TYPE_STRING, 0));
  auto block = newBlock(directory);
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  // The directory has an entry 1 by now, but for the block index 1 is just its end.
  EXPECT_THROW(block->resizeItem(1, 16), IndexOutOfBoundsException);
  EXPECT_THROW(block->offset(2), IndexOutOfBoundsException);
  EXPECT_EQ(block->totalSize(), 4);
  block->resizeItem(0, 10);
  EXPECT_EQ(block->totalSize(), 10);
}

}  // namespace
}  // namespace orv
