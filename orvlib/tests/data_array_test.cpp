/*
 * Checks the bounds, byte layout and error texts of DataArray, a byte buffer read and written
 * through a window given by an offset and a length. Typed positions count from the window's start,
 * so the bytes before it stay out of reach. The tests set up a small array, access it at the last
 * position that fits and just past it, and compare raw buffer bytes where layout matters. Failures
 * are matched by exception type and by text that names the operation, so rewording a message in
 * the library breaks these tests.
 */
#include "io/data_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "io/machine_code.h"
#include "support/expect_failure.h"

namespace orv {
namespace {

using test::throwsWith;
using Bytes = std::vector<uint8_t>;

WideString text(const char* s) { return WideString::fromCString(s); }

// Passing an empty buffer makes the array allocate its own storage of offset + length zero bytes;
// zeroed(8, 16) holds 24.
std::unique_ptr<DataArray> zeroed(int32_t offset, int32_t length) {
  return DataArray::createDataArray(MACHINE_CODE_INTEL, {}, offset, length);
}

// Copies just the windowed bytes, so the result is a snapshot that later writes to the array do
// not change.
Bytes window(const DataArray& a) {
  return Bytes(a.buffer() + a.offset(), a.buffer() + a.offset() + a.length());
}

TEST(DataArray, NewArrayOwnsZeroedPrefixAndWindow) {
  auto a = zeroed(8, 16);
  EXPECT_EQ(a->bufferSize(), 24);
  EXPECT_EQ(Bytes(a->buffer(), a->buffer() + 24), Bytes(24, 0));
  // Raw index 8 is window position 0 because the offset is 8. The int reads back as 0x2A since the
  // low byte comes first.
  a->buffer()[8] = 0x2A;
  EXPECT_EQ(a->readInt(0), 0x2A) << "positions count from the window";
  EXPECT_EQ(a->readByte(15), 0);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readByte(16); }, "IndexOutOfBoundsException --> DataArray::readByte"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readByte(-1); }, "IndexOutOfBoundsException --> DataArray::readByte"));
  EXPECT_TRUE(
      throwsWith<IllegalArgumentException>([] { DataArray::createDataArray(1, {}, 0, 4); },
                                           "IlegalArgumentException --> Unsupported machineCode"));
}

TEST(DataArray, TypedAccessStaysInsideTheWindow) {
  auto a = zeroed(4, 16);
  // Position 12 is the last one for a 4-byte int in a 16-byte window; 13 would end at 17 and must
  // fail.
  a->writeInt(12, -7);
  EXPECT_EQ(a->readInt(12), -7);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readInt(13); }, "IndexOutOfBoundsException --> IntelDataArray.readInt"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readInt(-1); }, "IndexOutOfBoundsException --> IntelDataArray.readInt"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->writeDouble(9, 1.0); }, "IndexOutOfBoundsException --> IntelDataArray.writeDouble"));
  EXPECT_EQ(Bytes(a->buffer(), a->buffer() + 4), Bytes(4, 0)) << "the prefix is never touched";

  double values[2] = {0.5, -0.25};
  a->writeDouble(0, values, 2);
  double back[2] = {};
  a->readDouble(0, back, 2);
  EXPECT_EQ(back[1], -0.25);
  // Two doubles from position 8 need bytes 8 to 23. The whole range is checked, although the first
  // double alone would fit.
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readDouble(8, back, 2); },
      "IndexOutOfBoundsException --> IntelDataArray.readDouble"));
  a->readDouble(16, back, 0);  // an empty bulk read at the end succeeds
  // A negative count is refused, and so is a start beyond the end even with a count of zero. The
  // null destinations require the check to come before any copying.
  EXPECT_THROW(a->readFloat(0, nullptr, -1), IndexOutOfBoundsException);
  EXPECT_THROW(a->readChar(17, nullptr, 0), IndexOutOfBoundsException);
}

TEST(DataArray, EveryTypedOperationNamesItselfWhenOutOfBounds) {
  auto a = zeroed(0, 1);
  // The text is the part of the message after the exception name. The lambdas hold the array by
  // reference, so it must outlive the table.
  struct Case {
    const char* text;
    std::function<void()> operation;
  };
  // The window is one byte long, too short for even the smallest access here, which takes two
  // bytes, so position 0 already fails.
  const Case cases[] = {
      {"IntelDataArray.readChar", [&] { a->readChar(0); }},
      {"IntelDataArray.writeChar", [&] { a->writeChar(0, uint16_t{1}); }},
      {"IntelDataArray.readShort", [&] { a->readShort(0); }},
      {"IntelDataArray.writeShort", [&] { a->writeShort(0, int16_t{1}); }},
      {"IntelDataArray.readInt", [&] { a->readInt(0); }},
      {"IntelDataArray.writeInt", [&] { a->writeInt(0, 1); }},
      {"IntelDataArray.readLong", [&] { a->readLong(0); }},
      {"IntelDataArray.writeLong", [&] { a->writeLong(0, int64_t{1}); }},
      {"IntelDataArray.readFloat", [&] { a->readFloat(0); }},
      {"IntelDataArray.writeFloat", [&] { a->writeFloat(0, 1.0f); }},
      {"IntelDataArray.readDouble", [&] { a->readDouble(0); }},
      {"IntelDataArray.writeDouble", [&] { a->writeDouble(0, 1.0); }},
      {"DataArray::writeByte", [&] { a->writeByte(0, nullptr, 2); }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
        c.operation, std::string("IndexOutOfBoundsException --> ") + c.text));
  }
}

TEST(DataArray, SetBufferChecksTheWindowAndHandsBackTheOldBuffer) {
  auto a = zeroed(0, 4);
  a->writeInt(0, 99);
  // The old buffer comes back by value with its contents; 99 fits in the lowest byte, which is
  // stored first.
  Bytes old = a->setBuffer(Bytes(8, 1), 2, 0);  // an empty window is allowed
  EXPECT_EQ(old.size(), 4u);
  EXPECT_EQ(old[0], 99);
  EXPECT_EQ(a->length(), 0);
  EXPECT_TRUE(throwsWith<IllegalArgumentException>([&] { a->setBuffer({}, 0, 5); },
                                                   "IlegalArgumentException --> length"));
  // Offset 4 plus length 5 ends at 9, one past the 8 bytes supplied.
  EXPECT_TRUE(throwsWith<IllegalArgumentException>([&] { a->setBuffer(Bytes(8), 4, 5); },
                                                   "IlegalArgumentException --> length"));
  EXPECT_EQ(a->bufferSize(), 8) << "a refused buffer changes nothing";
}

TEST(DataArray, TextEncodings) {
  auto a = zeroed(0, 12);
  // The length is the size of the field including its closing zero, so four bytes hold "ABC" and
  // the D is dropped.
  a->writeAsciiString(0, text("ABCD"), 4);
  EXPECT_EQ(Bytes(a->buffer(), a->buffer() + 4), (Bytes{0x41, 0x42, 0x43, 0}));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { a->writeAsciiString(0, text("A"), 0); },
      "IlegalArgumentException --> IntelDataArray.writeAsciiString: length"));
  // The field length decides, not the text: 10 + 4 passes the 12-byte window although "A" is
  // short.
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->writeAsciiString(10, text("A"), 4); },
      "IndexOutOfBoundsException --> IntelDataArray.writeAsciiString"));
  WideString s;
  a->readAsciiString(0, 4, s);
  // The length read is that of the field; the zero byte does not shorten the string.
  EXPECT_EQ(s.length(), 4);
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { a->readAsciiString(0, 0, s); },
      "IlegalArgumentException --> IntelDataArray.readAsciiString: length <= 0"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readAsciiString(9, 4, s); },
      "IndexOutOfBoundsException --> IntelDataArray.readAsciiString"));

  auto b = zeroed(0, 12);
  // Five characters take ten bytes: two for each letter, low byte first, then zeros.
  b->writeChars(0, text("AB"), 5);
  EXPECT_EQ(window(*b), (Bytes{0x41, 0, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  auto c = zeroed(0, 6);
  // A non-zero fill makes untouched bytes visible. With length 0 just the text's own four bytes
  // are written, without padding or terminator.
  std::fill(c->buffer(), c->buffer() + 6, 0xEE);
  c->writeChars(0, text("AB"), 0);
  EXPECT_EQ(window(*c), (Bytes{0x41, 0, 0x42, 0, 0xEE, 0xEE}));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>([&] { c->writeChars(0, text("AB"), -1); },
                                                   "IlegalArgumentException --> length"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { c->writeChars(0, text("AB"), 4); },
                                                    "IndexOutOfBoundsException --> WriteChars"));
  EXPECT_EQ(window(*c), (Bytes{0x41, 0, 0x42, 0, 0xEE, 0xEE})) << "a refused write writes nothing";
}

TEST(DataArray, ArrayCharsKeepOnlyTheLowByte) {
  auto a = DataArray::createDataArray(0, Bytes{0x41, 0x00, 0xE9, 0x00}, 0, 4);
  WideString s;
  a->readChars(0, 2, s);
  ASSERT_EQ(s.length(), 2);
  EXPECT_EQ(s.charAt(0), 0x0041);
  // The bulk read widens the low byte with its sign, so 0xE9 becomes 0xFFE9, while the single
  // readChar below combines both bytes and gives 0x00E9.
  EXPECT_EQ(s.charAt(1), 0xFFE9);
  EXPECT_EQ(a->readChar(2), 0x00E9);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { a->readChars(0, 3, s); },
                                                    "IndexOutOfBoundsException --> ReadChars"));
  EXPECT_THROW(a->readChars(0, -1, s), IndexOutOfBoundsException);
}

TEST(DataArray, StringsCarryTheirLength) {
  auto a = zeroed(0, 8);
  std::fill(a->buffer(), a->buffer() + 8, 0xEE);
  // An empty string is stored as a four-byte zero count; over the 0xEE fill, those zeros can come
  // only from this write.
  a->writeString(0, text(""));
  EXPECT_EQ(Bytes(a->buffer(), a->buffer() + 4), Bytes(4, 0));
  WideString s = text("x");
  a->readString(0, s);
  EXPECT_TRUE(s.isEmpty());

  // The count takes four bytes and two characters take four more, filling the window exactly; from
  // position 2 the same string would end at 10.
  a->writeString(0, text("AB"));
  a->readString(0, s);
  EXPECT_TRUE(s.equals(text("AB")));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->writeString(2, text("AB")); },
      "IndexOutOfBoundsException --> IntelDataArray.writeString"));

  // A stored length that the window cannot hold, or a negative one.
  for (int32_t stored : {3, -1, INT32_MAX}) {
    // Only the count is overwritten. It reads back without error, so the failure comes from the
    // character read: 3 characters would need 4 + 6 bytes out of 8. Doubling INT32_MAX does not
    // fit in 32 bits, which a bounds check must allow for.
    a->writeInt(0, stored);
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
        [&] { a->readString(0, s); }, "IndexOutOfBoundsException --> IntelDataArray.readChar"));
  }
  // At position 6 the count itself would run to byte 9, so the read fails before any character is
  // reached.
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { a->readString(6, s); }, "IndexOutOfBoundsException --> IntelDataArray.readInt"));
}

}  // namespace
}  // namespace orv
