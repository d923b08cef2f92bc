/*
 * Checks how typed parameters, texts and axis values lie in a data block, and which failure comes
 * first when several arguments are wrong. A test describes its items in a DataDirectory, lets
 * newBlock lay out zeroed bytes for them, writes through the typed functions, and then compares
 * raw bytes, values read back or failure messages. The block goes on using the directory it was
 * built from, so the directory has to outlive it, and some tests change a descriptor afterwards to
 * separate the shape checks from the bounds checks of the bytes. The last group goes through the
 * exported C functions, where failures arrive as return values instead of exceptions.
 */
#include "data/typed_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/type_codes.h"
#include "io/machine_code.h"
#include "orvlib.h"
#include "support/descriptors.h"
#include "support/expect_failure.h"

namespace orv {
namespace {

using test::item;
using test::throwsWith;
using Bytes = std::vector<uint8_t>;

// Being non-zero, it makes an access that forgets the array's offset land on the wrong bytes,
// which the raw comparisons then show.
constexpr int32_t kPrefix = 12;  // bytes a container keeps in front of the items

// Characters above 0x7F come out sign-extended: 0xE9 becomes 0xFFE9, which the text tests below
// rely on.
WideString text(const char* s) { return WideString::fromCString(s); }

// A descriptor of `nbrDim` axes: values of `type` (axisNPts[0] = 1), then each coordinate
// axis as (type, points).
std::unique_ptr<DataDescriptor> shaped(const char* name, int32_t type,
                                       std::vector<std::pair<int32_t, int32_t>> axes) {
  // One more than the coordinate axes, because axis 0 describes the values themselves.
  auto d = std::make_unique<DataDescriptor>(text(name), static_cast<int32_t>(axes.size()) + 1);
  d->setAxisType(0, type);
  // One value per grid point. The text tests raise this afterwards to get several characters per
  // cell.
  d->setAxisNPts(0, 1);
  for (size_t j = 0; j < axes.size(); ++j) {
    d->setAxisType(static_cast<int32_t>(j) + 1, axes[j].first);
    d->setAxisNPts(static_cast<int32_t>(j) + 1, axes[j].second);
  }
  return d;
}

// A zero-filled block of the directory's static size behind kPrefix bytes.
std::unique_ptr<DataBlock> newBlock(DataDirectory& directory) {
  // The size is taken from the directory now, so all entries must have been added before; a
  // descriptor changed later does not resize the bytes.
  auto array = DataArray::createDataArray(MACHINE_CODE_INTEL, {}, kPrefix,
                                          static_cast<int32_t>(directory.dataSize()));
  return std::make_unique<DataBlock>(directory, std::move(array));
}

// Everything the block holds, prefix included.
Bytes allBytes(const DataBlock& block) {
  const DataArray& a = block.getDataArray();
  // buffer() points at the prefix and length() counts only the bytes behind it, so both parts are
  // added up.
  return Bytes(a.buffer(), a.buffer() + a.offset() + a.length());
}

Bytes itemBytes(const DataBlock& block, int32_t index) {
  // Block offsets count from the first item, so the prefix is added by hand here. The read and
  // write methods of DataArray take positions without it.
  const uint8_t* start = block.getDataArray().buffer() + kPrefix + block.offset(index);
  return Bytes(start, start + block.itemSize(index));
}

// ---- Parameters ----

TEST(TypedAccess, ParametersOfEveryTypeLieAtTheirElementPositions) {
  struct Case {
    int32_t type;
    int32_t elementBytes;
  };
  const Case cases[] = {{TYPE_BYTE, 1},   {TYPE_CHAR, 2},    {TYPE_SHORT, 2},
                        {TYPE_INT, 4},    {TYPE_LONG, 8},    {TYPE_FLOAT, 4},
                        {TYPE_DOUBLE, 8}, {TYPE_COMPLEX, 8}, {TYPE_DCOMPLEX, 16}};
  for (const Case& c : cases) {
    DataDirectory directory;
    // The items on both sides are there to catch stray writes, since the whole block is compared
    // below.
    directory.addEntry(item("Lead", TYPE_INT));
    directory.addEntry(shaped("Values", c.type, {{NO_TYPE, 5}}));
    directory.addEntry(item("Tail", TYPE_INT));
    auto block = newBlock(directory);
    const int32_t p = block->offset(1);

    // Elements 1 and 2; on a little-endian host their stored bytes are the values' image.
    Bytes values(2 * static_cast<size_t>(c.elementBytes));
    // Distinct, non-zero bytes, so a swapped or shifted element shows. The highest is 0x30, so no
    // floating-point pattern is a NaN, whose bits might not survive a copy.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(0x11 + i);
    writeParam(*block, 1, 1, values.data(), 2);

    Bytes expected(allBytes(*block).size(), 0);
    // For TYPE_LONG the first written byte is 12 (prefix) + 4 (Lead) + 8 (element 0) = 24 in the
    // buffer. Everything else has to stay zero.
    std::memcpy(expected.data() + kPrefix + p + c.elementBytes, values.data(), values.size());
    EXPECT_EQ(allBytes(*block), expected) << "type " << c.type;

    Bytes back(values.size(), 0);
    readParam(*block, 1, 1, back.data(), 2);
    EXPECT_EQ(back, values) << "type " << c.type;
  }
}

TEST(TypedAccess, ParametersAreLittleEndianAndComplexPairsAreTwoValues) {
  DataDirectory directory;
  directory.addEntry(item("Count", TYPE_INT));
  directory.addEntry(shaped("Signal", TYPE_COMPLEX, {{NO_TYPE, 4}}));
  auto block = newBlock(directory);
  const int32_t count = -2;
  writeParam(*block, 0, 0, &count, 1);
  EXPECT_EQ(itemBytes(*block, 0), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));

  const float pairs[4] = {1.0f, -1.0f, 0.5f, 2.0f};  // (1, -1i), (0.5, 2i)
  // Start and length count complex elements, not floats: a length of 2 takes all four floats.
  writeParam(*block, 1, 1, pairs, 2);
  const DataArray& a = block->getDataArray();
  const int32_t p = block->offset(1);
  // Element 1 starts 8 bytes into the item and each float takes 4, so k = 3 is read at p + 20.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.readFloat(p + 8 + 4 * k), pairs[k]);
  // One 8-byte read covers a whole complex element, real and imaginary part together.
  EXPECT_EQ(a.readLong(p), 0) << "element 0 untouched";
  EXPECT_EQ(a.readLong(p + 24), 0) << "element 3 untouched";
}

TEST(TypedAccess, FlagsAreZeroOrOneBothWays) {
  DataDirectory directory;
  directory.addEntry(shaped("Flags", TYPE_BOOLEAN, {{NO_TYPE, 3}}));
  auto block = newBlock(directory);
  // Any non-zero byte counts as set, so 3 and 255 are both stored as 1.
  const uint8_t written[3] = {3, 0, 255};
  writeParam(*block, 0, 0, written, 3);
  EXPECT_EQ(itemBytes(*block, 0), (Bytes{1, 0, 1}));

  const uint8_t stored[3] = {0, 7, 0x80};
  // Written past writeParam, which would have turned 7 and 0x80 into 1 before storing; this way
  // the conversion while reading is tested on its own.
  block->getDataArray().writeByte(0, stored, 3);
  // The nines make an element that reading skips stand out from a real 0 or 1.
  uint8_t read[3] = {9, 9, 9};
  readParam(*block, 0, 0, read, 3);
  EXPECT_EQ(Bytes(read, read + 3), (Bytes{0, 1, 1}));
}

// Item 0: a scalar double; 1: colour values; 2: a text; 3: values of a type outside the table.
struct ParameterChecks : ::testing::Test {
  void SetUp() override {
    directory.addEntry(item("Gain", TYPE_DOUBLE));
    directory.addEntry(item("Colour", TYPE_RGB));
    directory.addEntry(item("Label", TYPE_ASCII_STRING, 4));
    directory.addEntry(item("Odd", 20));
    block = newBlock(directory);
    // A known value in item 0, so that a refused write that still changed something would be
    // noticed.
    const double gain = 2.5;
    writeParam(*block, 0, 0, &gain, 1);
  }
  // Declared before the block, so it is destroyed after it.
  DataDirectory directory;
  std::unique_ptr<DataBlock> block;
};

struct ParameterCase {
  int32_t index;
  int32_t start;
  int32_t length;
  const char* message;
};

// Cases with several wrong arguments fix the order: index 4 with start -1 and length 0 must report
// the index. The colour item shows that the range comes before the type, as length 2 fails on the
// range and length 1 on the type. INT_MAX + INT_MAX would wrap to -2 in 32 bits and slip under an
// upper limit, so the sum needs more room.
TEST_F(ParameterChecks, ReadingChecksEntryStartLengthRangeThenType) {
  const ParameterCase cases[] = {
      {4, -1, 0, "IndexOutOfBoundsException --> index"},
      {-1, 0, 1, "IndexOutOfBoundsException --> index"},
      {0, -1, 0, "IlegalArgumentException --> paramStartIndex"},
      {0, 0, 0, "IlegalArgumentException --> length"},
      {0, 0, -5, "IlegalArgumentException --> length"},
      {0, 0, 2, "IlegalArgumentException --> paramStartIndex + length"},
      {0, 1, 1, "IlegalArgumentException --> paramStartIndex + length"},
      {0, INT_MAX, INT_MAX, "IlegalArgumentException --> paramStartIndex + length"},
      {1, 0, 2, "IlegalArgumentException --> paramStartIndex + length"},
      {1, 0, 1, "ReadParam"},
      {2, 0, 1, "ReadParam"},
      {3, 0, 1, "ReadParam"},
  };
  for (const ParameterCase& c : cases) {
    double values[2] = {};
    EXPECT_TRUE(throwsWith<OrvException>(
        [&] { readParam(*block, c.index, c.start, values, c.length); }, c.message))
        << c.index << " " << c.start << " " << c.length;
  }
  // The refused reads must leave the item readable with its value from SetUp.
  double gain = 0;
  readParam(*block, 0, 0, &gain, 1);
  EXPECT_EQ(gain, 2.5);
}

// The order differs from reading. A negative index is refused first, as an argument, but an index
// past the last item is noticed only after start and length: index 4 with start -1 reports the
// start, and reports the index only once both are valid.
TEST_F(ParameterChecks, WritingChecksIndexStartLengthEntryRangeThenTypeAndChangesNothing) {
  const ParameterCase cases[] = {
      {-1, -1, 0, "IlegalArgumentException --> index"},
      {4, -1, 0, "IlegalArgumentException --> paramStartIndex"},
      {4, 0, 0, "IlegalArgumentException --> length"},
      {4, 0, 1, "IndexOutOfBoundsException --> index"},
      {0, 0, 2, "IlegalArgumentException --> paramStartIndex + length"},
      {0, INT_MAX, INT_MAX, "IlegalArgumentException --> paramStartIndex + length"},
      {1, 0, 1, "WriteParam"},
      {2, 0, 1, "WriteParam"},
      {3, 0, 1, "WriteParam"},
  };
  // Holds the 2.5 from SetUp, so a 7.0 or 8.0 that got through would show.
  const Bytes before = allBytes(*block);
  for (const ParameterCase& c : cases) {
    const double values[2] = {7.0, 8.0};
    EXPECT_TRUE(throwsWith<OrvException>(
        [&] { writeParam(*block, c.index, c.start, values, c.length); }, c.message))
        << c.index << " " << c.start << " " << c.length;
    EXPECT_EQ(allBytes(*block), before);
  }
}

TEST(TypedAccess, ParametersBeyondTheBytesFailInTheDataArray) {
  // The descriptor is changed after the block was laid out, so its shape promises far more
  // than the bytes hold.
  DataDirectory directory;
  // Both items take 16 bytes, which makes 32 bytes of data in all.
  directory.addEntry(shaped("Spectrum", TYPE_DOUBLE, {{NO_TYPE, 2}}));
  directory.addEntry(shaped("Pairs", TYPE_COMPLEX, {{NO_TYPE, 2}}));
  auto block = newBlock(directory);
  // The range check now lets nearly any start and length pass, leaving the bounds of the data
  // array as the only limit.
  directory.getDataDescriptor(0).setAxisNPts(1, INT_MAX);
  directory.getDataDescriptor(1).setAxisNPts(1, INT_MAX);
  const Bytes before = allBytes(*block);

  struct Case {
    int32_t index;
    int32_t start;
    int32_t length;
    const char* message;
  };
  // Element 4 is the first double behind all 32 bytes; elements 2 and 3 would still fall into the
  // second item. A start of INT_MAX - 1 passes the range check with length 1, but its byte
  // position, 8 * 2147483646 = 17179869168, does not fit 32 bits and would wrap to -16.
  const Case cases[] = {
      {0, 4, 1, "IndexOutOfBoundsException --> IntelDataArray.readDouble"},
      {0, INT_MAX - 1, 1, "IndexOutOfBoundsException --> IntelDataArray.readDouble"},
      {0, 0, INT_MAX, "IndexOutOfBoundsException --> IntelDataArray.readDouble"},
      {1, 0, INT_MAX, "IndexOutOfBoundsException --> IntelDataArray.readFloat"},
  };
  double values[4] = {};
  for (const Case& c : cases) {
    EXPECT_TRUE(throwsWith<OrvException>(
        [&] { readParam(*block, c.index, c.start, values, c.length); }, c.message))
        << c.index << " " << c.start << " " << c.length;
    // Writing must fail at the same place, so the expected text differs in one word: readDouble
    // becomes writeDouble.
    std::string writeText = c.message;
    writeText.replace(writeText.find(".read"), 5, ".write");
    EXPECT_TRUE(throwsWith<OrvException>(
        [&] { writeParam(*block, c.index, c.start, values, c.length); }, writeText));
    EXPECT_EQ(allBytes(*block), before);
  }
}

// ---- Texts ----

TEST(TypedAccess, FixedAsciiFieldKeepsAllButOneCharacterAndReadsWhole) {
  DataDirectory directory;
  directory.addEntry(item("Label", TYPE_ASCII_STRING, 8));
  auto block = newBlock(directory);
  // Of twelve characters the 8-byte field keeps seven, because the last byte is reserved for the
  // NUL.
  writeAsciiString(*block, 0, text("abcdefghijkl"));
  EXPECT_EQ(itemBytes(*block, 0), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}));
  // Reading a fixed field does not stop at the NUL: all 8 characters come back, so the expected
  // text needs its length spelled out.
  EXPECT_EQ(readAsciiString(*block, 0), WideString("abcdefg\0", 8));

  // A shorter text has to zero the rest of the field, or "cdefg" from the write before would
  // remain behind it.
  writeAsciiString(*block, 0, text("h\xE9"));
  EXPECT_EQ(itemBytes(*block, 0), (Bytes{'h', 0xE9, 0, 0, 0, 0, 0, 0}));
  const WideString back = readAsciiString(*block, 0);
  EXPECT_EQ(back.length(), 8);
  // The stored byte is widened as a signed character: 0xE9 is -23, which is 0xFFE9 in 16 bits.
  EXPECT_EQ(back.charAt(1), 0xFFE9);
}

TEST(TypedAccess, VariableAsciiTextResizesItsItem) {
  DataDirectory directory;
  // A count of 0 marks a text of variable length, whose item grows and shrinks with each write.
  directory.addEntry(item("Comment", TYPE_ASCII_STRING, 0));
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  auto block = newBlock(directory);
  const double gain = -4.25;
  writeParam(*block, 1, 0, &gain, 1);
  // An empty text still takes one byte, its NUL.
  EXPECT_EQ(block->itemSize(0), 1);
  EXPECT_TRUE(readAsciiString(*block, 0).isEmpty());

  writeAsciiString(*block, 0, text("hello"));
  EXPECT_EQ(itemBytes(*block, 0), (Bytes{'h', 'e', 'l', 'l', 'o', 0}));
  // Five characters and the NUL make 6 bytes; with the 8 of the double behind them the block holds
  // 14.
  EXPECT_EQ(block->offset(1), 6);
  EXPECT_EQ(block->totalSize(), 14);
  EXPECT_EQ(readAsciiString(*block, 0), text("hello"));
  double back = 0;
  readParam(*block, 1, 0, &back, 1);
  EXPECT_EQ(back, gain) << "later items move with their bytes";
  const Bytes all = allBytes(*block);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + kPrefix), Bytes(kPrefix, 0)) << "the prefix is kept";

  // Shrinking has to move the later item back as well: its offset goes from 6 to 1 and its value
  // must survive.
  writeAsciiString(*block, 0, text(""));
  EXPECT_EQ(block->itemSize(0), 1);
  EXPECT_EQ(block->offset(1), 1);
  readParam(*block, 1, 0, &back, 1);
  EXPECT_EQ(back, gain);
}

TEST(TypedAccess, VariableAsciiTextWithoutNulFailsInTheSearch) {
  DataDirectory directory;
  directory.addEntry(item("Comment", TYPE_ASCII_STRING, 0));
  auto block = newBlock(directory);
  // This overwrites the NUL of the empty text. The search for the end then goes on to position 1,
  // behind the data, and has to fail there.
  block->getDataArray().writeByte(0, reinterpret_cast<const uint8_t*>("x"), 1);  // the only byte
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { readAsciiString(*block, 0); }, "IndexOutOfBoundsException --> DataArray::readByte"));
}

TEST(TypedAccess, FixedWideFieldHoldsUpToItsCells) {
  DataDirectory directory;
  // Four cells of 2 bytes each. Unlike the narrow field, no cell is kept for a terminator, so
  // "abcd" fills it completely.
  directory.addEntry(item("Name", TYPE_STRING, 4));
  directory.addEntry(item("Count", TYPE_INT));
  auto block = newBlock(directory);
  // Four different non-zero bytes right behind the field, so a text that runs over its end would
  // damage them.
  const int32_t count = 0x01020304;
  writeParam(*block, 1, 0, &count, 1);

  struct Case {
    const char* written;
    Bytes stored;
  };
  // The order matters: the short text comes after a full field, so its zero cells prove that old
  // characters are cleared.
  const Case cases[] = {
      {"abcd", {'a', 0, 'b', 0, 'c', 0, 'd', 0}},
      {"abcdef", {'a', 0, 'b', 0, 'c', 0, 'd', 0}},
      {"x\xE9", {'x', 0, 0xE9, 0xFF, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    writeString(*block, 0, text(c.written));
    EXPECT_EQ(itemBytes(*block, 0), c.stored) << c.written;
    // A fixed field keeps its size whatever is written, so the next item stays at 8.
    EXPECT_EQ(block->offset(1), 8);
  }
  const WideString back = readString(*block, 0);
  EXPECT_EQ(back.length(), 4) << "the zero cells count";
  EXPECT_EQ(back.charAt(1), 0xFFE9);
  int32_t countBack = 0;
  readParam(*block, 1, 0, &countBack, 1);
  EXPECT_EQ(countBack, count);
}

TEST(TypedAccess, VariableWideTextIsACountAndCharacters) {
  DataDirectory directory;
  // Takes the first 8 bytes, so the text is resized in the middle of the block, with an item on
  // each side.
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  directory.addEntry(item("Title", TYPE_STRING, 0));
  directory.addEntry(item("Count", TYPE_INT));
  auto block = newBlock(directory);
  const int32_t count = 77;
  writeParam(*block, 2, 0, &count, 1);
  // An empty text is just its 4-byte count, which is 0.
  EXPECT_EQ(block->itemSize(1), 4);

  writeString(*block, 1, text("abc"));
  EXPECT_EQ(itemBytes(*block, 1), (Bytes{3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}));
  // 8 bytes of Gain, 4 of the count and 3 * 2 of characters put the next item at 18; the single
  // "z" below brings it back to 14.
  EXPECT_EQ(block->offset(2), 18);
  EXPECT_EQ(readString(*block, 1), text("abc"));
  int32_t countBack = 0;
  readParam(*block, 2, 0, &countBack, 1);
  EXPECT_EQ(countBack, count);

  writeString(*block, 1, text("z"));
  EXPECT_EQ(block->offset(2), 14);
  EXPECT_EQ(readString(*block, 1), text("z"));
}

TEST(TypedAccess, StoredCharacterCountsOutsideTheBytesFail) {
  DataDirectory directory;
  directory.addEntry(item("Title", TYPE_STRING, 0));
  auto block = newBlock(directory);
  // The block holds only the 4 bytes of the count. INT_MAX characters would wrap to -2 bytes in 32
  // bits, -1 must not pass as an empty text, and 1 promises a character that would start right at
  // the end.
  for (int32_t stored : {INT_MAX, -1, 1}) {
    block->getDataArray().writeInt(0, stored);
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
        [&] { readString(*block, 0); }, "IndexOutOfBoundsException --> IntelDataArray.readChar"))
        << stored;
  }
}

TEST(TypedAccess, TextAccessNeedsOneAxisAndItsOwnType) {
  DataDirectory directory;
  directory.addEntry(item("Narrow", TYPE_ASCII_STRING, 4));
  directory.addEntry(item("Wide", TYPE_STRING, 4));
  auto narrowGrid = shaped("NarrowGrid", TYPE_ASCII_STRING, {{NO_TYPE, 2}});
  // Four characters per cell: the type is right for narrow text, but the second axis makes it a
  // grid, which text access refuses.
  narrowGrid->setAxisNPts(0, 4);
  directory.addEntry(std::move(narrowGrid));
  auto wideGrid = shaped("WideGrid", TYPE_STRING, {{NO_TYPE, 2}});
  wideGrid->setAxisNPts(0, 4);
  directory.addEntry(std::move(wideGrid));
  auto block = newBlock(directory);
  const Bytes before = allBytes(*block);

  using Access = std::function<void(int32_t)>;
  struct Case {
    Access access;
    int32_t wrongType;  // an item of the other text type
    const char* operation;
  };
  const Case cases[] = {
      {[&](int32_t i) { readAsciiString(*block, i); }, 1, "ReadAsciiString"},
      {[&](int32_t i) { writeAsciiString(*block, i, text("ab")); }, 1, "WriteAsciiString"},
      {[&](int32_t i) { readString(*block, i); }, 0, "ReadString"},
      {[&](int32_t i) { writeString(*block, i, text("ab")); }, 0, "WriteString"},
  };
  for (const Case& c : cases) {
    // Items 2 and 3 are the grids of the narrow and the wide type. ReadAsciiString is thus tried
    // on item 1, which has the wrong type, and on item 2, which has the right type but one axis
    // too many.
    const int32_t ownGrid = c.wrongType == 1 ? 2 : 3;
    for (int32_t index : {c.wrongType, ownGrid}) {
      EXPECT_TRUE(throwsWith<OrvException>([&] { c.access(index); }, c.operation))
          << c.operation << " " << index;
    }
    // The positions just outside the four items fail on the index, before the operation's own
    // message can apply.
    for (int32_t index : {-1, 4}) {
      EXPECT_TRUE(
          throwsWith<OrvException>([&] { c.access(index); }, "IndexOutOfBoundsException --> index"))
          << c.operation;
    }
  }
  EXPECT_EQ(allBytes(*block), before);
}

// ---- Axes ----

TEST(TypedAccess, ComputedAxisSpreadsItsRangeOverItsPoints) {
  DataDirectory directory;
  // Coordinate axes of NO_TYPE store no values; their points are computed from the minimum and
  // maximum.
  auto spectrum = shaped("Spectrum", TYPE_FLOAT, {{NO_TYPE, 1024}, {NO_TYPE, 1}});
  spectrum->setAxisMinValue(1, 400.0);
  spectrum->setAxisMaxValue(1, 4000.0);
  spectrum->setAxisMinValue(2, 7.5);
  spectrum->setAxisMaxValue(2, 99.0);
  directory.addEntry(std::move(spectrum));
  auto block = newBlock(directory);

  std::vector<double> x(1024, -1.0);
  readAxis(*block, 0, 1, 0, x.data(), 1024);
  // The range 4000 - 400 over 1023 gaps between 1024 points, about 3.519 per point.
  const double step = 3600.0 / 1023.0;
  // The comparison is exact, so readAxis has to calculate in this same order; another grouping
  // could differ in the last bit. The final point may miss 4000 by rounding, hence the tolerance
  // below.
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(x[k], k * step + 400.0) << k;
  EXPECT_EQ(x[0], 400.0);
  EXPECT_NEAR(x[1023], 4000.0, 1e-9);

  std::vector<double> tail(24, -1.0);
  // A partial read numbers its points from the start of the axis, so the first value here is point
  // 1000, not point 0.
  readAxis(*block, 0, 1, 1000, tail.data(), 24);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(tail[k], x[1000 + k]);

  // With one point there are no gaps and the divisor, points - 1, would be 0. The maximum of 99 is
  // ignored.
  double single = 0;
  readAxis(*block, 0, 2, 0, &single, 1);
  EXPECT_EQ(single, 7.5) << "an axis of one point is its min value";
}

TEST(TypedAccess, StoredAxesLieBehindTheDataInAxisOrder) {
  // Data: 1 x 3 x 4 x 2 floats = 96 bytes. Axis 1 stores 3 floats, axis 2 is an integer axis
  // that takes no room before the next, axis 3 stores 2 doubles.
  DataDirectory directory;
  directory.addEntry(item("Lead", TYPE_SHORT));
  directory.addEntry(
      shaped("Cube", TYPE_FLOAT, {{TYPE_FLOAT, 3}, {TYPE_INT, 4}, {TYPE_DOUBLE, 2}}));
  auto block = newBlock(directory);
  const DataArray& a = block->getDataArray();
  const int32_t p = block->offset(1);

  const float first[2] = {1.5f, 2.5f};
  // Starts at element 1, so the floats land 4 and 8 bytes behind the 96 bytes of data.
  writeAxis(*block, 1, 1, 1, first, 2);
  EXPECT_EQ(a.readFloat(p + 96 + 4), 1.5f);
  EXPECT_EQ(a.readFloat(p + 96 + 8), 2.5f);
  const double third[2] = {-3.0, 6.0};
  // Axis 3 follows the 3 * 4 = 12 bytes of axis 1 directly, as the integer axis between them adds
  // nothing. Its doubles therefore lie at 96 + 12 and 96 + 20.
  writeAxis(*block, 1, 3, 0, third, 2);
  EXPECT_EQ(a.readDouble(p + 96 + 12), -3.0);
  EXPECT_EQ(a.readDouble(p + 96 + 20), 6.0);

  float firstBack[3] = {9, 9, 9};
  readAxis(*block, 1, 1, 0, firstBack, 3);
  // Element 0 was never written and still holds the zero of the new block.
  EXPECT_EQ(firstBack[0], 0.0f);
  EXPECT_EQ(firstBack[2], 2.5f);
  double thirdBack = 0;
  readAxis(*block, 1, 3, 1, &thirdBack, 1);
  EXPECT_EQ(thirdBack, 6.0);
  EXPECT_EQ(a.readShort(0), 0) << "the item before is untouched";
}

// Each check is paired with later ones that would fail too: item 2 with axis 0, start -1 and
// length 0 must report the index, and the same arguments on item 0 the axis.
TEST(TypedAccess, AxisChecksComeInOrder) {
  DataDirectory directory;
  directory.addEntry(shaped("Spectrum", TYPE_FLOAT, {{NO_TYPE, 8}}));
  directory.addEntry(shaped("Grid", TYPE_FLOAT, {{TYPE_INT, 2}, {TYPE_DOUBLE, 3}}));
  auto block = newBlock(directory);
  const Bytes before = allBytes(*block);

  struct Case {
    int32_t index, axis, start, length;
    const char* read;  // null: reading succeeds
    const char* write;
  };
  const char* const kIndex = "IndexOutOfBoundsException --> index";
  const char* const kAxis = "IlegalArgumentException --> axis";
  const char* const kRange = "IlegalArgumentException --> axisStartIndex + length";
  const char* const kType = "IlegalArgumentException --> value invalid type";
  // Axis numbers 1 to 3 pass the axis check, 0 and 4 do not. Start 4 with length 5 reaches 9 on an
  // axis of 8 points, and 2 + 2 is more than the 3 points of the grid's second axis. Writing a
  // computed axis fails on its type because it has no stored values, and an integer axis is
  // refused both ways.
  const Case cases[] = {
      {2, 0, -1, 0, kIndex, kIndex},
      {-1, 1, 0, 1, kIndex, kIndex},
      {0, 0, -1, 0, kAxis, kAxis},
      {0, 4, 0, 1, kAxis, kAxis},
      {0, 1, -1, 0, "IlegalArgumentException --> axisStartIndex",
       "IlegalArgumentException --> axisStartIndex"},
      {0, 1, 0, 0, "IlegalArgumentException --> length", "IlegalArgumentException --> length"},
      {0, 1, 4, 5, kRange, kRange},
      {0, 1, INT_MAX, INT_MAX, kRange, kRange},
      // Axis 3 of an item with two axes is not refused as such: its slot has no points.
      {0, 3, 0, 1, kRange, kRange},
      {0, 1, 0, 8, nullptr, kType},
      {1, 1, 0, 2, kType, kType},
      {1, 2, 2, 2, kRange, kRange},
  };
  for (const Case& c : cases) {
    double values[8] = {};
    if (c.read != nullptr) {
      EXPECT_TRUE(throwsWith<OrvException>(
          [&] { readAxis(*block, c.index, c.axis, c.start, values, c.length); }, c.read))
          << c.index << " " << c.axis << " " << c.start << " " << c.length;
    }
    EXPECT_TRUE(throwsWith<OrvException>(
        [&] { writeAxis(*block, c.index, c.axis, c.start, values, c.length); }, c.write))
        << c.index << " " << c.axis << " " << c.start << " " << c.length;
    EXPECT_EQ(allBytes(*block), before);
  }
}

TEST(TypedAccess, AxisValuesBeyondTheBytesFailInTheDataArray) {
  DataDirectory directory;
  directory.addEntry(shaped("Spectrum", TYPE_FLOAT, {{TYPE_DOUBLE, 2}}));
  directory.addEntry(shaped("Map", TYPE_FLOAT, {{TYPE_DOUBLE, 2}, {TYPE_DOUBLE, 2}}));
  auto block = newBlock(directory);
  // Grown after the block was laid out: the data part alone now lies far beyond the bytes,
  // and the map's point count no longer fits 32 bits.
  directory.getDataDescriptor(0).setAxisNPts(1, INT_MAX);
  // The map's data part alone would take INT_MAX * INT_MAX * 4 bytes, about 1.8e19, which is too
  // much even for a signed 64-bit number. The access still has to end in the bounds failure, not
  // at a wrapped position inside the block.
  directory.getDataDescriptor(1).setAxisNPts(1, INT_MAX);
  directory.getDataDescriptor(1).setAxisNPts(2, INT_MAX);
  const Bytes before = allBytes(*block);
  double values[2] = {1.0, 2.0};
  for (int32_t index : {0, 1}) {
    // The first and last start that the range check accepts for one value.
    for (int32_t start : {0, INT_MAX - 1}) {
      // Picks the last axis of each item: axis 1 of the spectrum, axis 2 of the map, which also
      // lies behind the values of axis 1.
      const int32_t axis = index + 1;
      EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
          [&] { readAxis(*block, index, axis, start, values, 1); },
          "IndexOutOfBoundsException --> IntelDataArray.readDouble"));
      EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
          [&] { writeAxis(*block, index, axis, start, values, 1); },
          "IndexOutOfBoundsException --> IntelDataArray.writeDouble"));
    }
  }
  EXPECT_EQ(allBytes(*block), before);
}

// ---- The exported functions ----

struct AccessApi : ::testing::Test {
  // Two texts of variable length lie in front of the spectrum, so every write to them moves it.
  void SetUp() override {
    directory.addEntry(item("Gain", TYPE_DOUBLE));
    directory.addEntry(item("Operator", TYPE_ASCII_STRING, 0));
    directory.addEntry(item("Sample", TYPE_STRING, 0));
    directory.addEntry(shaped("Spectrum", TYPE_FLOAT, {{TYPE_DOUBLE, 4}}));
    block = newBlock(directory);
  }
  ::DataBlock* handle() { return reinterpret_cast<::DataBlock*>(block.get()); }

  DataDirectory directory;
  std::unique_ptr<DataBlock> block;
};

// Writes by name and reads by index, then the other way round, so both forms must find the same
// item. handle() casts the C++ block to the handle type of the exported functions.
TEST_F(AccessApi, NamedAndIndexedFormsReachTheSameItems) {
  const double gain = 1.25;
  EXPECT_EQ(orv_writeParam(handle(), "Gain", 0, &gain, 1), 0);
  double back = 0;
  EXPECT_EQ(orv_readParamByIndex(handle(), 0, 0, &back, 1), 0);
  EXPECT_EQ(back, gain);
  const double twice = 2.5;
  EXPECT_EQ(orv_writeParamByIndex(handle(), 0, 0, &twice, 1), 0);
  EXPECT_EQ(orv_readParam(handle(), "Gain", 0, &back, 1), 0);
  EXPECT_EQ(back, twice);

  char buffer[16];
  EXPECT_EQ(orv_writeAsciiString(handle(), "Operator", "Ren\xE9"), 0);
  // The size passed leaves out the closing NUL, so a buffer of 16 is announced as 15.
  EXPECT_EQ(orv_readAsciiString(handle(), "Operator", buffer, 15), 4);
  EXPECT_STREQ(buffer, "Ren\xE9");
  // A null buffer of size 0 only asks for the length, so a caller can measure the text first.
  EXPECT_EQ(orv_readAsciiStringByIndex(handle(), 1, nullptr, 0), 4);
  // The result is the full length of 4 although only two characters and the NUL are copied; a
  // result above the size passed means the text was cut.
  EXPECT_EQ(orv_readAsciiStringByIndex(handle(), 1, buffer, 2), 4);
  EXPECT_STREQ(buffer, "Re");

  EXPECT_EQ(orv_writeString(handle(), "Sample", "KBr"), 0);
  EXPECT_EQ(orv_readString(handle(), "Sample", buffer, 15), 3);
  EXPECT_STREQ(buffer, "KBr");
  EXPECT_EQ(orv_readStringByIndex(handle(), 2, buffer, 15), 3);
  EXPECT_STREQ(buffer, "KBr");

  const double x[4] = {400, 1600, 2800, 4000};
  EXPECT_EQ(orv_writeAxis(handle(), "Spectrum", 1, 0, x, 4), 0);
  double xBack[2] = {};
  // Start 2 skips 400 and 1600.
  EXPECT_EQ(orv_readAxis(handle(), "Spectrum", 1, 2, xBack, 2), 0);
  EXPECT_EQ(xBack[0], 2800);
  EXPECT_EQ(xBack[1], 4000);
  EXPECT_EQ(orv_readParam(handle(), "Gain", 0, &back, 1), 0)
      << "items behind resized texts still found";
  EXPECT_EQ(back, twice);
}

// Parameter and axis functions and all writers report -1, while the text readers return a
// character count and report 0.
TEST_F(AccessApi, FailuresGiveTheFailureValues) {
  double value = 1.0;
  // The filling shows that a failed text read leaves the buffer alone and does not even store a
  // NUL.
  char buffer[8] = "#######";
  EXPECT_EQ(orv_writeParam(handle(), "Missing", 0, &value, 1), -1);
  EXPECT_EQ(orv_readParam(handle(), "Missing", 0, &value, 1), -1);
  EXPECT_EQ(orv_readParam(handle(), "Gain", 0, &value, 0), -1);
  // The item exists but holds wide text, so the narrow reader fails; the next line tries the
  // reverse.
  EXPECT_EQ(orv_readAsciiString(handle(), "Sample", buffer, 7), 0);
  EXPECT_EQ(orv_readString(handle(), "Operator", buffer, 7), 0);
  EXPECT_EQ(orv_writeAsciiString(handle(), "Missing", "x"), -1);
  EXPECT_EQ(orv_writeString(handle(), "Gain", "x"), -1);
  // A scalar item has no points on axis 1, so even a single value is out of range.
  EXPECT_EQ(orv_writeAxis(handle(), "Gain", 1, 0, &value, 1), -1);
  EXPECT_EQ(orv_readAxis(handle(), "Spectrum", 0, 0, &value, 1), -1);
  EXPECT_STREQ(buffer, "#######");
}

TEST_F(AccessApi, NullAndHostileArgumentsFailCleanly) {
  // Compared at the end, so none of the refused writes below may leave a trace.
  const Bytes before = allBytes(*block);
  double value = 1.0;
  char buffer[8] = "#######";
  EXPECT_EQ(orv_readParamByIndex(nullptr, 0, 0, &value, 1), -1);
  EXPECT_EQ(orv_writeParamByIndex(nullptr, 0, 0, &value, 1), -1);
  EXPECT_EQ(orv_readParam(handle(), nullptr, 0, &value, 1), -1);
  EXPECT_EQ(orv_writeParam(handle(), nullptr, 0, &value, 1), -1);
  EXPECT_EQ(orv_readParam(handle(), "Gain", 0, nullptr, 1), -1);
  EXPECT_EQ(orv_writeParam(handle(), "Gain", 0, nullptr, 1), -1);
  EXPECT_EQ(orv_readAxis(handle(), "Spectrum", 1, 0, nullptr, 1), -1);
  EXPECT_EQ(orv_writeAxis(handle(), "Spectrum", 1, 0, nullptr, 1), -1);
  EXPECT_EQ(orv_readAxis(nullptr, "Spectrum", 1, 0, &value, 1), -1);
  EXPECT_EQ(orv_writeAxis(handle(), nullptr, 1, 0, &value, 1), -1);
  EXPECT_EQ(orv_readAsciiStringByIndex(nullptr, 1, buffer, 7), 0);
  EXPECT_EQ(orv_readAsciiString(handle(), nullptr, buffer, 7), 0);
  EXPECT_EQ(orv_readStringByIndex(nullptr, 2, buffer, 7), 0);
  EXPECT_EQ(orv_readString(nullptr, "Sample", buffer, 7), 0);
  // A negative size is refused although the buffer itself is valid.
  EXPECT_EQ(orv_readStringByIndex(handle(), 2, buffer, -1), 0);
  // A null text is a failure and not an empty text, so the item keeps its content.
  EXPECT_EQ(orv_writeAsciiString(handle(), "Operator", nullptr), -1);
  EXPECT_EQ(orv_writeString(handle(), "Sample", nullptr), -1);
  EXPECT_EQ(orv_writeString(nullptr, "Sample", "x"), -1);
  // Extreme numbers together: checks that add or multiply in 32 bits could wrap and let them
  // through.
  EXPECT_EQ(orv_readParamByIndex(handle(), INT_MAX, INT_MAX, &value, INT_MAX), -1);
  EXPECT_EQ(orv_writeParamByIndex(handle(), 0, INT_MAX, &value, INT_MAX), -1);
  EXPECT_EQ(orv_readAxis(handle(), "Spectrum", INT_MIN, INT_MAX, &value, INT_MAX), -1);
  // Axis 3 passes the axis check but has no points on this item, so the call is refused for its
  // range.
  EXPECT_EQ(orv_writeAxis(handle(), "Spectrum", 3, INT_MAX, &value, INT_MAX), -1);
  // The failed reads must not have touched the caller's variable either.
  EXPECT_EQ(value, 1.0);
  EXPECT_STREQ(buffer, "#######");
  EXPECT_EQ(allBytes(*block), before);
}

}  // namespace
}  // namespace orv
