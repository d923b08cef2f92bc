/*
 * Checks the little-endian binary streams: the bytes each kind of value becomes, the reading of
 * those bytes, and the behaviour at the end of a buffer. Streams work on a caller's buffer and a
 * position that moves with each successful operation. The failure tests pin down the exception
 * type and message, and many also check that a refused operation leaves position, buffer or target
 * as it was. Counts that make no sense and buffers that are too short are reported as different
 * exceptions.
 */
#include "io/data_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "io/machine_code.h"
#include "support/expect_failure.h"

namespace orv {
namespace {

using test::throwsWith;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<InputDataStream> input(const Bytes& bytes) {
  return InputDataStream::createInputDataStream(MACHINE_CODE_INTEL,
                                                bytes.empty() ? nullptr : bytes.data(),
                                                static_cast<int32_t>(bytes.size()));
}

WideString text(const char* s) { return WideString::fromCString(s); }

// Writes into a buffer of `size` bytes and returns what was written.
Bytes written(size_t size, const std::function<void(OutputDataStream&)>& write) {
  // Filled with 0xEE so that a byte the stream skipped over stands out from a zero it wrote.
  Bytes buffer(size, 0xEE);
  auto out = OutputDataStream::createOutputDataStream(MACHINE_CODE_INTEL, buffer.data(),
                                                      static_cast<int32_t>(size));
  write(*out);
  buffer.resize(static_cast<size_t>(out->position()));
  return buffer;
}

TEST(DataStream, EncodesEveryKindLittleEndian) {
  const Bytes bytes = written(64, [](OutputDataStream& out) {
    out.writeByte(0x7F);
    out.writeChar(uint16_t{0xABCD});
    out.writeShort(int16_t{-2});
    out.writeInt(0x01020304);
    // This is 0x8000000000000001: its first and last bytes differ from zero, so a reversed order
    // would show.
    out.writeLong(int64_t{-9223372036854775807});
    out.writeFloat(1.0f);
    out.writeDouble(1.0);
    out.writeString(text("AB"));
  });
  // 1 + 2 + 2 + 4 + 8 + 4 + 8 bytes, then the string as a 4-byte length and two 16-bit characters:
  // 37 in all.
  const Bytes expected = {0x7F, 0xCD, 0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x01, 0, 0, 0,
                          0,    0,    0,    0x80, 0,    0,    0x80, 0x3F, 0,    0,    0, 0, 0,
                          0,    0xF0, 0x3F, 0x02, 0,    0,    0,    0x41, 0,    0x42, 0};
  EXPECT_EQ(bytes, expected);

  // Reads in the order of writing. After the single byte the other values start at odd offsets,
  // such as 1 for the char and 21 for the double, so reading must not depend on alignment.
  auto in = input(bytes);
  uint8_t byte = 0;
  in->readByte(&byte, 1);
  EXPECT_EQ(byte, 0x7F);
  EXPECT_EQ(in->readChar(), 0xABCD);
  EXPECT_EQ(in->readShort(), -2);
  EXPECT_EQ(in->readInt(), 0x01020304);
  EXPECT_EQ(in->readLong(), -9223372036854775807);
  EXPECT_EQ(in->readFloat(), 1.0f);
  EXPECT_EQ(in->readDouble(), 1.0);
  WideString s;
  in->readString(s);
  EXPECT_TRUE(s.equals(text("AB")));
  EXPECT_EQ(in->remaining(), 0);
}

TEST(DataStream, SameBytesReadAsShortAndChar) {
  const Bytes ff = {0xFF, 0xFF};
  // Each call opens a new stream, so both reads start at byte 0.
  EXPECT_EQ(input(ff)->readShort(), -1);
  EXPECT_EQ(input(ff)->readChar(), 65535);
}

TEST(DataStream, BulkFormsRoundTrip) {
  const std::array<double, 3> values = {1.5, -2.25, 1e300};
  const Bytes bytes =
      written(24, [&](OutputDataStream& out) { out.writeDouble(values.data(), 3); });
  std::array<double, 3> back{};
  auto in = input(bytes);
  in->readDouble(back.data(), 3);
  EXPECT_EQ(back, values);
  EXPECT_EQ(in->position(), 24);
}

TEST(DataStream, FactoriesAndBindingRefuseBadArguments) {
  uint8_t buffer[4] = {};
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { InputDataStream::createInputDataStream(1, buffer, 4); },
      "IlegalArgumentException --> InputDataStream.createInputDataStream: machineCode"));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { OutputDataStream::createOutputDataStream(1, buffer, 4); },
      "IlegalArgumentException --> machineCode"));
  // Buffer and length have to agree: a buffer without a length and a length without a buffer are
  // both refused.
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { InputDataStream::createInputDataStream(0, buffer, 0); },
      "IlegalArgumentException --> InputDataStream.setBuffer: length"));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { InputDataStream::createInputDataStream(0, nullptr, 3); },
      "IlegalArgumentException --> InputDataStream.setBuffer: length"));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { OutputDataStream::createOutputDataStream(0, buffer, 0); },
      "IlegalArgumentException --> length"));

  // A refused binding keeps the old one.
  auto in = InputDataStream::createInputDataStream(0, buffer, 4);
  // Moves away from 0 so that a refused setBuffer that still reset the position would be noticed.
  in->skip(2);
  EXPECT_THROW(in->setBuffer(buffer, -1), IllegalArgumentException);
  EXPECT_EQ(in->position(), 2);
  EXPECT_EQ(in->length(), 4);

  // (null, 0) is a valid empty stream whose first read fails.
  auto empty = InputDataStream::createInputDataStream(0, nullptr, 0);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { empty->readInt(); }, "IndexOutOfBoundsException --> IntelInputDataStream.readInt"));
}

TEST(DataStream, SkipAndRawBytes) {
  Bytes buffer(4, 0);
  auto in = input(buffer);
  // A skip must be at least 1, while a raw byte transfer accepts 0, even with a null pointer.
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { in->skip(0); }, "IlegalArgumentException --> InputDataStream.skip: n"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { in->skip(5); }, "IndexOutOfBoundsException --> InputDataStream.skip"));
  in->readByte(nullptr, 0);
  EXPECT_EQ(in->position(), 0);
  uint8_t sink[8];
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { in->readByte(sink, 5); }, "IndexOutOfBoundsException --> InputDataStream.readByte"));
  // A negative byte count is reported as a bounds error here, not as a bad argument.
  EXPECT_THROW(in->readByte(sink, -1), IndexOutOfBoundsException);

  auto out = OutputDataStream::createOutputDataStream(0, buffer.data(), 4);
  EXPECT_TRUE(
      throwsWith<IllegalArgumentException>([&] { out->skip(0); }, "IlegalArgumentException --> n"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { out->skip(5); },
                                                    "IndexOutOfBoundsException --> skip"));
  out->writeByte(sink, 0);
  // Leaves one byte of the four: the next write fills it and the one after has to fail.
  out->skip(3);
  out->writeByte(uint8_t{1});
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { out->writeByte(uint8_t{1}); },
                                                    "IndexOutOfBoundsException --> writeByte"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { out->writeByte(sink, 1); },
                                                    "IndexOutOfBoundsException --> writeByte"));
}

// Every typed operation: its bulk ": length" text for a count of 0, and its bounds text when
// one byte is missing. The failed operation must not move.
TEST(DataStream, TypedFailuresCarryTheirOperationTexts) {
  // Input cases fill the two read functions and output cases the two write functions; the others
  // stay empty and would throw if called, so each table needs its own loop.
  struct Case {
    const char* lengthText;
    // Differs from the bulk text for writeChar alone, which has a dot here and a double colon
    // there.
    const char* boundsText;      // single-value form
    const char* bulkBoundsText;  // bulk form
    int width;
    std::function<void(InputDataStream&, int32_t)> readBulk;
    std::function<void(InputDataStream&)> readOne;
    std::function<void(OutputDataStream&, int32_t)> writeBulk;
    std::function<void(OutputDataStream&)> writeOne;
  };
  // Static storage lets the lambdas below use these arrays without a capture. The calls move at
  // most two elements.
  static uint16_t c[4];
  static int16_t s[4];
  static int32_t i[4];
  static int64_t l[4];
  static float f[4];
  static double d[4];
  const Case inputs[] = {
      {"IntelInputDataStream.readChar: length",
       "IntelInputDataStream.readChar",
       "IntelInputDataStream.readChar",
       2,
       [](InputDataStream& in, int32_t n) { in.readChar(c, n); },
       [](InputDataStream& in) { in.readChar(); },
       {},
       {}},
      {"IntelInputDataStream.readShort: length",
       "IntelInputDataStream.readShort",
       "IntelInputDataStream.readShort",
       2,
       [](InputDataStream& in, int32_t n) { in.readShort(s, n); },
       [](InputDataStream& in) { in.readShort(); },
       {},
       {}},
      {"IntelInputDataStream.readInt: length",
       "IntelInputDataStream.readInt",
       "IntelInputDataStream.readInt",
       4,
       [](InputDataStream& in, int32_t n) { in.readInt(i, n); },
       [](InputDataStream& in) { in.readInt(); },
       {},
       {}},
      {"IntelInputDataStream.readLong: length",
       "IntelInputDataStream.readLong",
       "IntelInputDataStream.readLong",
       8,
       [](InputDataStream& in, int32_t n) { in.readLong(l, n); },
       [](InputDataStream& in) { in.readLong(); },
       {},
       {}},
      {"IntelInputDataStream.readFloat: length",
       "IntelInputDataStream.readFloat",
       "IntelInputDataStream.readFloat",
       4,
       [](InputDataStream& in, int32_t n) { in.readFloat(f, n); },
       [](InputDataStream& in) { in.readFloat(); },
       {},
       {}},
      {"IntelInputDataStream.readDouble: length",
       "IntelInputDataStream.readDouble",
       "IntelInputDataStream.readDouble",
       8,
       [](InputDataStream& in, int32_t n) { in.readDouble(d, n); },
       [](InputDataStream& in) { in.readDouble(); },
       {},
       {}},
  };
  const Case outputs[] = {
      {"IntelOutputDataStream::writeChar: length",
       "IntelOutputDataStream.writeChar",
       "IntelOutputDataStream::writeChar",
       2,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeChar(c, n); },
       [](OutputDataStream& o) { o.writeChar(uint16_t{1}); }},
      {"IntelOutputDataStream::writeShort: length",
       "IntelOutputDataStream::writeShort",
       "IntelOutputDataStream::writeShort",
       2,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeShort(s, n); },
       [](OutputDataStream& o) { o.writeShort(int16_t{1}); }},
      {"IntelOutputDataStream::writeInt: length",
       "IntelOutputDataStream::writeInt",
       "IntelOutputDataStream::writeInt",
       4,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeInt(i, n); },
       [](OutputDataStream& o) { o.writeInt(1); }},
      {"IntelOutputDataStream::writeLong: length",
       "IntelOutputDataStream::writeLong",
       "IntelOutputDataStream::writeLong",
       8,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeLong(l, n); },
       [](OutputDataStream& o) { o.writeLong(int64_t{1}); }},
      {"IntelOutputDataStream::writeFloat: length",
       "IntelOutputDataStream::writeFloat",
       "IntelOutputDataStream::writeFloat",
       4,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeFloat(f, n); },
       [](OutputDataStream& o) { o.writeFloat(1.0f); }},
      {"IntelOutputDataStream::writeDouble: length",
       "IntelOutputDataStream::writeDouble",
       "IntelOutputDataStream::writeDouble",
       8,
       {},
       {},
       [](OutputDataStream& o, int32_t n) { o.writeDouble(d, n); },
       [](OutputDataStream& o) { o.writeDouble(1.0); }},
  };
  // The message spells the exception name with one l, unlike the C++ type, and the expected texts
  // have to follow it.
  const std::string iae = "IlegalArgumentException --> ";
  const std::string oob = "IndexOutOfBoundsException --> ";
  for (const Case& k : inputs) {
    // One byte less than two values: 3 bytes for a width of 2 and 15 for a width of 8. One value
    // fits and the second misses a single byte.
    Bytes bytes(static_cast<size_t>(2 * k.width - 1), 0);
    auto in = input(bytes);
    EXPECT_TRUE(
        throwsWith<IllegalArgumentException>([&] { k.readBulk(*in, 0); }, iae + k.lengthText));
    EXPECT_TRUE(
        throwsWith<IllegalArgumentException>([&] { k.readBulk(*in, -1); }, iae + k.lengthText));
    // Two values must be refused as a whole, although the first of them would fit.
    EXPECT_TRUE(
        throwsWith<IndexOutOfBoundsException>([&] { k.readBulk(*in, 2); }, oob + k.bulkBoundsText));
    // Succeeds only if the refused bulk reads above left the position at 0.
    k.readOne(*in);  // exactly one value fits
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { k.readOne(*in); }, oob + k.boundsText));
    // One successful read is all that may have moved the stream.
    EXPECT_EQ(in->position(), k.width) << k.boundsText;
  }
  for (const Case& k : outputs) {
    Bytes bytes(static_cast<size_t>(2 * k.width - 1), 0);
    auto out = OutputDataStream::createOutputDataStream(0, bytes.data(),
                                                        static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(
        throwsWith<IllegalArgumentException>([&] { k.writeBulk(*out, 0); }, iae + k.lengthText));
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { k.writeBulk(*out, 2); },
                                                      oob + k.bulkBoundsText));
    // A bulk write has to check the room for all its values before it stores the first.
    EXPECT_EQ(bytes, Bytes(bytes.size(), 0)) << "a failed write moved bytes";
    k.writeOne(*out);
    EXPECT_TRUE(
        throwsWith<IndexOutOfBoundsException>([&] { k.writeOne(*out); }, oob + k.boundsText));
    EXPECT_EQ(out->position(), k.width) << k.boundsText;
  }
}

TEST(DataStream, ReadingExactlyWhatRemainsThenOneMore) {
  Bytes bytes = {1, 0, 0, 0};
  auto in = input(bytes);
  EXPECT_EQ(in->readInt(), 1);
  EXPECT_EQ(in->remaining(), 0);
  uint8_t one;
  // Reading up to the very end is valid; the failure starts with the first byte beyond it.
  EXPECT_THROW(in->readByte(&one, 1), IndexOutOfBoundsException);
}

TEST(DataStream, CharsAreCutOrPaddedWithBlanks) {
  struct Case {
    const char* string;
    int32_t count;
    Bytes bytes;
  };
  // The count is in characters. A larger count than the text pads with 0x20, a smaller one cuts,
  // and 0 stands for the whole text instead of none.
  const Case cases[] = {
      {"AB", 4, {0x41, 0, 0x42, 0, 0x20, 0, 0x20, 0}},
      {"ABCD", 2, {0x41, 0, 0x42, 0}},
      {"ABCD", 0, {0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(16, [&](OutputDataStream& out) { out.writeChars(text(c.string), c.count); }),
              c.bytes)
        << c.string << "/" << c.count;
  }
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [] { written(8, [](OutputDataStream& out) { out.writeChars(text("A"), -1); }); },
      "IlegalArgumentException --> IntelOutputDataStream::writeChars: length"));

  // No room for all of it: nothing is written.
  Bytes small(5, 0xEE);
  // The two letters would fit in 5 bytes, but with the blank the field needs 6, and that is
  // checked before anything is stored.
  auto out = OutputDataStream::createOutputDataStream(0, small.data(), 5);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { out->writeChars(text("AB"), 3); },
      "IndexOutOfBoundsException --> IntelOutputDataStream::writeChars"));
  EXPECT_EQ(small, Bytes(5, 0xEE));
  EXPECT_EQ(out->position(), 0);
}

TEST(DataStream, StreamCharsKeepAllSixteenBits) {
  const Bytes bytes = {0x41, 0x00, 0xE9, 0x01};
  WideString s;
  input(bytes)->readChars(s, 2);
  ASSERT_EQ(s.length(), 2);
  // The high byte 0x01 must be kept; cutting characters to 8 bits would give 0xE9.
  EXPECT_EQ(s.charAt(1), 0x01E9);
  // A count of 0 is valid and empties the string, which still holds the two characters read
  // before.
  input(bytes)->readChars(s, 0);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { input(bytes)->readChars(s, 3); },
      "IndexOutOfBoundsException --> IntelInputDataStream::readChars"));
}

TEST(DataStream, AsciiFieldsAlwaysEndWithNul) {
  // The count is the width of the field in bytes, including the NUL. Four bytes hold three
  // letters, so the D is dropped, and shorter texts are filled up with zeros. A width of 0 is
  // refused, as it has no room for the NUL.
  EXPECT_EQ(written(8, [](OutputDataStream& out) { out.writeAsciiString(text("ABCD"), 4); }),
            (Bytes{0x41, 0x42, 0x43, 0}));
  EXPECT_EQ(written(8, [](OutputDataStream& out) { out.writeAsciiString(text(""), 4); }),
            Bytes(4, 0));
  EXPECT_EQ(written(8, [](OutputDataStream& out) { out.writeAsciiString(text("\xE9"), 2); }),
            (Bytes{0xE9, 0}));
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [] { written(8, [](OutputDataStream& out) { out.writeAsciiString(text("A"), 0); }); },
      "IlegalArgumentException --> IntelOutputDataStream::writeAsciiString: length"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [] { written(3, [](OutputDataStream& out) { out.writeAsciiString(text("A"), 4); }); },
      "IndexOutOfBoundsException --> IntelOutputDataStream::writeAsciiString"));

  const Bytes field = {0x41, 0x42, 0, 0};
  auto in = input(field);
  WideString s;
  in->readAsciiString(s, 4);
  // Reading keeps the whole field, zeros included, so a caller that wants the bare text has to cut
  // it at the first NUL.
  ASSERT_EQ(s.length(), 4);
  EXPECT_EQ(s.charAt(1), 0x42);
  EXPECT_EQ(s.charAt(3), 0);
  EXPECT_EQ(in->position(), 4);
  EXPECT_TRUE(throwsWith<IllegalArgumentException>(
      [&] { input(field)->readAsciiString(s, 0); },
      "IlegalArgumentException --> IntelInputDataStream.readAsciiString: length"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { input(field)->readAsciiString(s, 5); },
      "IndexOutOfBoundsException --> IntelInputDataStream.readAsciiString"));
}

TEST(DataStream, StoredStringLengthsNeverReadPastTheBuffer) {
  struct Case {
    Bytes bytes;
    const char* message;
  };
  // A length of 5 needs 10 bytes where 2 remain. INT32_MAX characters would overflow a 32-bit byte
  // count, so the check must not wrap. The last case is too short for the length itself and
  // therefore fails in readInt.
  const Case cases[] = {
      {{0x05, 0, 0, 0, 0x41, 0}, "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},
      {{0xFF, 0xFF, 0xFF, 0xFF},
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},  // -1
      {{0xFF, 0xFF, 0xFF, 0x7F},
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},  // huge
      {{0x01, 0}, "IndexOutOfBoundsException --> IntelInputDataStream.readInt"},
  };
  for (const Case& c : cases) {
    auto in = input(c.bytes);
    WideString s = text("keep");
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>([&] { in->readString(s); }, c.message));
    // In the first three cases the length was already read when the characters failed, so
    // readString has to put the position back in front of it.
    EXPECT_EQ(in->position(), 0) << "a failed read must not move";
    // The target string changes only when the whole read succeeds.
    EXPECT_TRUE(s.equals(text("keep")));
  }
}

TEST(DataStream, WriteStringNeedsRoomForAllOfIt) {
  Bytes buffer(7, 0xEE);
  // The text needs 4 + 2 * 2 = 8 bytes. The length alone would fit in 7, but the untouched buffer
  // shows that the room for both is checked first.
  auto out = OutputDataStream::createOutputDataStream(0, buffer.data(), 7);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { out->writeString(text("AB")); },
      "IndexOutOfBoundsException --> IntelOutputDataStream::writeChars"));
  EXPECT_EQ(buffer, Bytes(7, 0xEE));
  Bytes tiny(3, 0xEE);
  // Even an empty string stores its 4-byte length, so 3 bytes are too few, and the message names
  // writeInt.
  auto small = OutputDataStream::createOutputDataStream(0, tiny.data(), 3);
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { small->writeString(text("")); },
      "IndexOutOfBoundsException --> IntelOutputDataStream::writeInt"));
}

}  // namespace
}  // namespace orv
