// Writing SPC files, byte by byte: what reading takes in comes out again unchanged, and
// what the writer sets itself (log offset, layout 103's counts, the new header form).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "spc/spc_reader.h"
#include "spc/spc_writer.h"
#include "spc/y_values.h"
#include "support/output_files.h"
#include "support/spc_image.h"

namespace pellix {
namespace {

using test::SpcImage;
namespace h = spc::header;

// A failed write is a non-fatal test failure here, so the bytes that did reach the output are
// still returned and the caller's comparison runs as well.
std::vector<uint8_t> written(const spc::Content& content) {
  test::MemoryOutput out;
  EXPECT_TRUE(spc::writeSpc(content, out));
  return out.bytes();
}

// Nothing checks the range, so a test must first know that at + 4 bytes exist; those that call
// this assert the output's size beforehand.
int32_t i32At(const std::vector<uint8_t>& bytes, size_t at) {
  return little_endian::load<int32_t>(bytes.data() + at);
}

constexpr uint8_t kMultiXY = spc::kTmulti | spc::kTxvals | spc::kTxyxys;

// Files in the form the writer makes: reading and writing them gives their bytes back.
TEST(SpcWriter, WritesBackWhatItReadsInEveryLayoutAndEncoding) {
  struct Case {
    const char* name;
    SpcImage image;
  };
  // An exponent of -128 marks Y values as floats, and other exponents mark them as scaled
  // integers. In the multifile cases the subheader's exponent decides for its own spectrum, so
  // integers and floats stand side by side in one file. The integer limits are included because a
  // detour through scaled values must bring them back exactly.
  const Case cases[] = {
      {"floats, evenly spaced", SpcImage()
                                    .exponent(-128)
                                    .points(3)
                                    .range(100.0, 300.0)
                                    .subheader({.exponent = -128})
                                    .floats({1.5f, -2.25f, 1e30f})},
      {"32-bit integers, exponent 10",
       SpcImage().exponent(10).points(3).range(1.0, 3.0).subheader({}).ints32(
           {std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max()})},
      {"16-bit integers, exponent -3", SpcImage()
                                           .flags(spc::kTsprec)
                                           .exponent(-3)
                                           .points(3)
                                           .range(1.0, 3.0)
                                           .subheader({})
                                           .ints16({-32768, 0, 32767})},
      {"multifile, each spectrum its own exponent",
       SpcImage()
           .flags(spc::kTmulti)
           .points(2)
           .spectra(3)
           .range(0.0, 1.0)
           .subheader({.exponent = 4, .index = 0})
           .ints32({123456789, -987654321})
           .subheader({.exponent = -128, .index = 1, .z = 2.5f})
           .floats({0.125f, -7.0f})
           .subheader({.exponent = -7, .index = 2})
           .ints32({1, -1})},
      {"one X array for two spectra", SpcImage()
                                          .flags(spc::kTmulti | spc::kTxvals)
                                          .exponent(-128)
                                          .points(2)
                                          .spectra(2)
                                          .floats({1.5f, 9.75f})
                                          .subheader({.exponent = -128})
                                          .floats({3.0f, 4.0f})
                                          .subheader({.exponent = -128, .index = 1})
                                          .floats({5.0f, 6.0f})},
      {"an X array per spectrum, 32-bit integers",
       SpcImage()
           .flags(kMultiXY)
           .spectra(2)
           .subheader({.exponent = 20, .points = 2})
           .floats({10.0f, 20.0f})
           .ints32({1000, 2000})
           .subheader({.exponent = -128, .index = 1, .points = 3})
           .floats({1.0f, 2.0f, 4.0f})
           .floats({-1.0f, -2.0f, -4.0f})},
      {"an X array per spectrum, 16-bit integers",
       SpcImage()
           .flags(spc::kTsprec | spc::kTxvals | spc::kTxyxys)
           .exponent(15)
           .subheader({.points = 2})
           .floats({42.0f, 43.0f})
           .ints16({1884, 317})},
      {"with log data and text", SpcImage()
                                     .exponent(-128)
                                     .points(1)
                                     .subheader({.exponent = -128})
                                     .floats({2.0f})
                                     .log({1, 2, 3}, "Line 1\r\nLine 2\r\n")},
      {"with log text after common X", SpcImage()
                                           .flags(spc::kTxvals)
                                           .exponent(-128)
                                           .points(2)
                                           .floats({1.0f, 3.0f})
                                           .subheader({.exponent = -128})
                                           .floats({7.0f, 8.0f})
                                           .log({}, "text only")},
  };
  // Failures are non-fatal and carry the case's name, so one broken layout does not hide the
  // others.
  for (const Case& c : cases) {
    const spc::Content content = spc::readSpc(c.image.bytes());
    EXPECT_EQ(written(content), c.image.bytes()) << c.name;
  }
}

// The published layout 103: fnpts 0 and no subfile directory, so the log moves up.
TEST(SpcWriter, LayoutWithAnXArrayPerSpectrumIsWrittenWithoutADirectory) {
  SpcImage image;
  image.flags(kMultiXY).exponent(-128).spectra(2);
  image.subheader({.exponent = -128, .points = 1}).floats({5.0f}).floats({50.0f});
  image.subheader({.exponent = -128, .index = 1, .points = 2})
      .floats({6.0f, 7.0f})
      .floats({60.0f, 70.0f});
  // 600 here: a 512-byte header, then 32 + 4 + 4 = 40 bytes for the first spectrum with one point
  // and 32 + 8 + 8 = 48 for the second with two. The directory entries below repeat these offsets
  // and sizes: 512 and 40, 552 and 48.
  const size_t dataEnd = image.size();
  // In this layout fnpts holds the directory's offset instead of a point count, so it has to be
  // set after the spectra are in place and their end is known.
  image.points(static_cast<int32_t>(dataEnd));  // the directory: 12 bytes per spectrum
  image.i32(dataEnd, 512).i32(dataEnd + 4, 40).f32(dataEnd + 8, 0.0f);
  image.i32(dataEnd + 12, 552).i32(dataEnd + 16, 48).f32(dataEnd + 20, 0.0f);
  image.log({}, "log");

  spc::Content content = spc::readSpc(image.bytes());
  // A spectrum's subheader replaced as AddSpectrum does holds no point count.
  little_endian::store<int32_t>(content.spectra[1].subheader.data() + spc::subheader::kSubnpts, 0);
  const std::vector<uint8_t> out = written(content);

  // The copy comes from the image, not from the changed content, so the second subheader still
  // holds its count of 2. The writer can only match it by taking the count from the spectrum's
  // data.
  std::vector<uint8_t> expected(image.bytes().begin(),
                                image.bytes().begin() + static_cast<std::ptrdiff_t>(dataEnd));
  little_endian::store<int32_t>(expected.data() + h::kFnpts, 0);
  // Without the 24 directory bytes the log starts right where the spectra end, at 600 instead of
  // 624.
  little_endian::store<int32_t>(expected.data() + h::kFlogoff, static_cast<int32_t>(dataEnd));
  // The log block is its 64-byte header and the three characters of the text, 67 bytes at the end
  // of the image. It is expected unchanged although it moves.
  const std::vector<uint8_t> log(image.bytes().end() - 67, image.bytes().end());
  expected.insert(expected.end(), log.begin(), log.end());
  EXPECT_EQ(out, expected);
}

TEST(SpcWriter, AnOldFileIsWrittenInTheNewForm) {
  SpcImage image(true);
  // The old header keeps its point count as a float, here 2.0 at byte 4; the new header must show
  // it as the integer 2.
  image.u8(0, 0).u8(2, 8).f32(4, 2.0f).f32(8, 10.0f).f32(12, 20.0f).u8(16, 1).u8(17, 2);
  image.text(64, "old comment");
  // Old files store the two 16-bit halves of a 32-bit integer in the opposite order, so 0x12345678
  // goes in as 0x56781234.
  image.ints32({test::wordSwapped(0x12345678), test::wordSwapped(-5)});
  const spc::Content content = spc::readSpc(image.bytes());
  const std::vector<uint8_t> out = written(content);

  // Fatal on a wrong size, because the checks below index up to the last byte of the output.
  ASSERT_EQ(out.size(), 512u + 32 + 8);
  // The output starts with content.header as it stands, so the change to the new header form has
  // already happened in readSpc, and the writer adds nothing to it here.
  EXPECT_TRUE(std::equal(content.header.begin(), content.header.end(), out.begin()));
  EXPECT_EQ(out[h::kFversn], spc::kVersionNew);
  EXPECT_EQ(i32At(out, h::kFnpts), 2);
  // The old header's last 32 bytes are the subheader; integers in the usual word order.
  EXPECT_TRUE(std::equal(out.begin() + 512, out.begin() + 544, image.bytes().begin() + 224));
  EXPECT_EQ(i32At(out, 544), 0x12345678);
  EXPECT_EQ(i32At(out, 548), -5);
  // Equal integers alone would not show that their scale survived, so the decoded Y values are
  // compared too.
  const spc::Content again = spc::readSpc(out);
  EXPECT_EQ(again.spectra[0].y.values(), content.spectra[0].y.values());
}

// hasLog without data bytes or text (a log header alone, or one past the end of the file):
// no block is written and flogoff says so.
TEST(SpcWriter, ALogWithoutContentWritesNoBlock) {
  SpcImage image;
  image.exponent(-128).points(1).subheader({.exponent = -128}).floats({1.0f}).logHeader(64, 64, 0);
  const spc::Content content = spc::readSpc(image.bytes());
  // Without this the test would prove nothing, since content that has no log writes no block
  // anyway.
  ASSERT_TRUE(content.hasLog);
  EXPECT_EQ(spc::writtenLogOffset(content), 0);
  const std::vector<uint8_t> out = written(content);
  ASSERT_EQ(out.size(), 512u + 32 + 4);
  EXPECT_EQ(i32At(out, h::kFlogoff), 0);
}

TEST(SpcWriter, AFailingWriteIsReported) {
  SpcImage image;
  image.exponent(-128).points(40000).range(0.0, 1.0).subheader({.exponent = -128});
  image.floats(std::vector<float>(40000, 1.0f));
  const spc::Content content = spc::readSpc(image.bytes());
  // The full file is 512 + 32 + 160000 = 160544 bytes. The budgets stop the output at once, one
  // byte before the header is complete, in the middle of the Y values, and one byte before the
  // end, where a writer that ignored its last result would still report success.
  for (const int64_t budget :
       {int64_t{0}, int64_t{511}, int64_t{70000}, static_cast<int64_t>(image.size()) - 1}) {
    // Each round gets its own output and budget, so nothing used up by one case affects the next.
    test::FaultyOutput out(std::make_unique<test::MemoryOutput>(),
                           std::make_shared<int64_t>(budget));
    EXPECT_FALSE(spc::writeSpc(content, out)) << budget;
  }
}

TEST(YValues, IntegersAreTruncatedTowardZeroAndSaturated) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double unit32 = std::ldexp(1.0, -32);  // one step of a 32-bit integer at exponent 0
  struct Case {
    bool sixteenBit;
    int exponent;
    double y;
    int32_t stored;
  };
  // The stored integer is y * 2^(32 - exponent), or y * 2^(16 - exponent) for 16 bits, cut toward
  // zero: -2.7 steps give -2, where rounding down would give -3. With 16 bits and exponent 3, -1.0
  // becomes -2^13 = -8192, while 0.75 at exponent 0 would be 49152 and stops at 32767. Converting
  // NaN or an out-of-range double to an integer is undefined in C++, so these need handling before
  // the cast.
  const Case cases[] = {
      {false, 0, 2.7 * unit32, 2},
      {false, 0, -2.7 * unit32, -2},
      {false, 0, -0.5, std::numeric_limits<int32_t>::min()},
      {false, 0, 0.5, std::numeric_limits<int32_t>::max()},  // 2^31 does not fit
      {false, 16, 2147483647.0 / 65536.0, std::numeric_limits<int32_t>::max()},
      {false, 10, -1e300, std::numeric_limits<int32_t>::min()},
      {false, 10, inf, std::numeric_limits<int32_t>::max()},
      {false, 10, nan, 0},
      {false, 127, 1.0, 0},
      {false, -127, std::ldexp(1.0, -159), 1},
      {true, 0, -0.5, -32768},
      {true, 0, 0.75, 32767},
      {true, 0, 1.9 / 65536.0, 1},
      {true, 3, -1.0, -8192},
      {true, 3, nan, 0},
  };
  for (const Case& c : cases) {
    const spc::YEncoding encoding{.exponent = c.exponent, .sixteenBit = c.sixteenBit};
    // Four bytes hold either width; a 16-bit value uses the first two.
    uint8_t bytes[4] = {};
    spc::encodeYValues(&c.y, 1, encoding, bytes);
    // Loading as int16_t keeps the sign when the value widens, so -32768 compares equal to the
    // expected int32_t.
    const int32_t stored =
        c.sixteenBit ? little_endian::load<int16_t>(bytes) : little_endian::load<int32_t>(bytes);
    EXPECT_EQ(stored, c.stored) << c.y << " e " << c.exponent
                                << (c.sixteenBit ? " 16-bit" : " 32-bit");
  }
}

TEST(YValues, FloatsAreTheNearest) {
  constexpr float largest = std::numeric_limits<float>::max();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The largest float is 2^128 - 2^104 and the next step would be 2^128, so this is the midpoint.
  // Ties go to the even mantissa, which means infinity here, while the double just below it must
  // still give the largest float.
  const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  struct Case {
    double value;
    float nearest;
  };
  const Case cases[] = {
      {0.1, 0.1f},
      {-1e-50, -0.0f},
      {static_cast<double>(largest) * (1 + std::ldexp(1.0, -30)), largest},
      {std::nextafter(halfway, 0.0), largest},
      {-std::nextafter(halfway, 0.0), -largest},
      {halfway, inf},
      {-1e300, -inf},
  };
  for (const Case& c : cases) {
    const float nearest = spc::nearestFloat(c.value);
    // Comparing bytes tells -0.0f from 0.0f, which == treats as equal; -1e-50 is too small for a
    // float but must keep its sign.
    EXPECT_EQ(std::memcmp(&nearest, &c.nearest, 4), 0) << c.value << " gave " << nearest;
  }
  // NaN has many bit patterns and equals nothing, itself included, so it is checked apart from the
  // table.
  EXPECT_TRUE(std::isnan(spc::nearestFloat(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace pellix
