/*
 * Inflates tiny compressed forms of "abc" and checks the output, the finished state and the
 * exception texts. Input is bound once with setInput(), then inflate() may be called repeatedly,
 * each call going on where the last one stopped, until isFinished() reports the end of the stream.
 * After end() the stream refuses to inflate. Most tests go through inflated(), which turns the
 * returned byte count into a string; the others pass their own buffer to check offsets or
 * refusals.
 */
#include "io/inflate_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_failure.h"

namespace orv {
namespace {

using test::throwsWith;
using Bytes = std::vector<uint8_t>;

const Bytes kZlibAbc = {0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
// The same five bytes stand at offsets 2 to 6 of kZlibAbc, without the two in front and the four
// behind.
const Bytes kRawAbc = {0x4B, 0x4C, 0x4A, 0x06, 0x00};

// The result is cut to the count that inflate() returns, so output that falls short gives a
// shorter string instead of trailing NULs.
std::string inflated(InflateStream& stream, int32_t inputLength, int32_t length) {
  std::string out(static_cast<size_t>(length), '\0');
  const int32_t n = stream.inflate(reinterpret_cast<uint8_t*>(out.data()), inputLength, length);
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(InflateStream, InflatesZlibFormatInOneCall) {
  InflateStream stream;
  stream.setInput(kZlibAbc.data(), 11, 0, 11);
  EXPECT_EQ(inflated(stream, 11, 3), "abc");
  EXPECT_TRUE(stream.isFinished());
  stream.end();
}

TEST(InflateStream, SplitOutputContinuesWhereItStopped) {
  InflateStream stream;
  stream.setInput(kZlibAbc.data(), 11, 0, 11);
  // The output is full after two bytes, before the end of the stream is reached. The second call
  // needs no new setInput() to deliver the third.
  EXPECT_EQ(inflated(stream, 11, 2), "ab");
  EXPECT_FALSE(stream.isFinished());
  EXPECT_EQ(inflated(stream, 11, 1), "c");
  EXPECT_TRUE(stream.isFinished());
  stream.end();
}

TEST(InflateStream, OutputOffsetPlacesTheBytes) {
  InflateStream stream;
  stream.setInput(kZlibAbc.data(), 11, 0, 11);
  uint8_t out[5] = {'-', '-', '-', '-', '-'};
  EXPECT_EQ(stream.inflate(out, 11, 2, 3), 3) << "length counts from the offset";
  EXPECT_EQ(std::string(out, out + 5), "--abc");
}

TEST(InflateStream, RawDeflateNeedsNowrap) {
  InflateStream raw(true);
  raw.setInput(kRawAbc.data(), 5, 0, 5);
  EXPECT_EQ(inflated(raw, 5, 3), "abc");

  InflateStream wrapped;
  wrapped.setInput(kRawAbc.data(), 5, 0, 5);
  uint8_t out[3];
  // Without nowrap the first two bytes are taken as a zlib header, which must be a multiple of 31
  // as a big-endian number: 0x4B4C is 19276 and leaves 25.
  EXPECT_TRUE(throwsWith<IOException>([&] { wrapped.inflate(out, 5, 3); },
                                      "IOException --> incorrect header check"));
}

TEST(InflateStream, TruncatedInputIsNoErrorButNeverFinishes) {
  InflateStream stream;
  // Binds only the first 6 of the 11 bytes, which ends inside the compressed data. How much comes
  // out before that point is left open, so only the upper bound is checked.
  stream.setInput(kZlibAbc.data(), 11, 0, 6);
  std::string out = inflated(stream, 11, 3);
  EXPECT_FALSE(stream.isFinished());
  EXPECT_LE(out.size(), 3u);
}

TEST(InflateStream, RefusesBadArguments) {
  InflateStream stream;
  EXPECT_TRUE(throwsWith<NullPointerException>([&] { stream.setInput(nullptr, 1, 0, 1); },
                                               "NullPointerException --> b"));
  // In turn: an end at 15, past the stated 12, a negative offset and a negative length.
  for (const auto& range : {std::pair{5, 10}, {-1, 2}, {0, -1}}) {
    EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
        [&] { stream.setInput(kZlibAbc.data(), 12, range.first, range.second); },
        "IndexOutOfBoundsException --> offset or length"));
  }
  // Valid input is bound first, so that the refusals below come from the arguments of inflate().
  stream.setInput(kZlibAbc.data(), 11, 0, 11);
  uint8_t out[4];
  EXPECT_TRUE(throwsWith<NullPointerException>([&] { stream.inflate(nullptr, 11, 3); },
                                               "NullPointerException --> b = null"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { stream.inflate(out, 11, 4, 3); }, "IndexOutOfBoundsException --> offset or length"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { stream.inflate(out, 11, -1, 3); }, "IndexOutOfBoundsException --> offset or length"));
  EXPECT_TRUE(throwsWith<IndexOutOfBoundsException>(
      [&] { stream.inflate(out, 5, 0, 3); }, "IndexOutOfBoundsException --> offset or length"))
      << "the input length named must cover the bound bytes";
}

TEST(InflateStream, NothingInflatesAfterEnd) {
  InflateStream stream;
  // With input bound, the refusal can only come from end().
  stream.setInput(kZlibAbc.data(), 11, 0, 11);
  stream.end();
  stream.end();  // a second end does nothing
  uint8_t out[3];
  EXPECT_TRUE(throwsWith<NullPointerException>([&] { stream.inflate(out, 11, 3); },
                                               "NullPointerException --> strm = 0"));
}

TEST(InflateStream, CorruptDataCarriesZlibsText) {
  Bytes bad = kZlibAbc;
  // The two header bytes stay intact, so the failure comes from the block itself: the low three
  // bits of 0xFF mark a last block of type 3, which deflate reserves.
  bad[2] = 0xFF;  // an invalid block type
  InflateStream stream;
  stream.setInput(bad.data(), 11, 0, 11);
  uint8_t out[3];
  try {
    stream.inflate(out, 11, 3);
    ADD_FAILURE() << "corrupt data inflated";
  } catch (const IOException& e) {
    // Only the prefix and a non-empty rest are checked, as the wording after it is zlib's own.
    EXPECT_EQ(std::string(e.message()).rfind("IOException --> ", 0), 0u);
    EXPECT_GT(std::string(e.message()).size(), std::string("IOException --> ").size());
  }
}

}  // namespace
}  // namespace orv
