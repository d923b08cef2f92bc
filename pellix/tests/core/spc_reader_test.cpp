// Reading SPC images: every layout, both header forms, every Y encoding, and files that
// announce more than they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "spc/spc_reader.h"
#include "support/expect_failure.h"
#include "support/spc_image.h"

namespace pellix {
namespace {

using spc::Content;
using test::failsWith;
using test::SpcImage;
using test::Sub;

// Builds SPC files in memory with SpcImage, passes them to spc::readSpc and checks the Content
// that comes back or the Failure thrown. Builder calls append or set fields in file order, so a
// test reads like the layout it describes. The helpers below give images that several tests vary:
// xyxyImage, oldImage and withLog. Good images are checked for exact values; damaged ones have to
// be refused as a whole or, for the log block, read as far as the bytes go.
Content read(const SpcImage& image) { return spc::readSpc(image.bytes()); }

::testing::AssertionResult refused(const SpcImage& image) {
  // Refusal means a Failure with exactly this message. Its constant differs from
  // kArraysCannotBeFound, which saving without spectra gives.
  return failsWith([&] { read(image); }, message::kArraysCanNotBeFound);
}

int32_t headerI32(const Content& c, size_t offset) {
  return little_endian::load<int32_t>(c.header.data() + offset);
}

// ---- Layout 101: Y values only, X generated

TEST(SpcReader, SingleFloatSpectrumGeneratesXUpToExactlyTheLastValue) {
  std::vector<float> y(1024);
  // Multiples of 0.25 in this range are exact as floats, so the decoded doubles can be compared
  // for equality.
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>(i) * 0.25f - 7.0f;
  SpcImage image;
  image.exponent(-128).points(1024).range(100.0, 3.3).subheader({}).floats(y);
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 1u);
  EXPECT_EQ(c.layout, spc::kLayoutEvenX);
  EXPECT_FALSE(c.multifile);
  EXPECT_FALSE(c.oldFormat);
  EXPECT_FALSE(c.hasLog);
  const spc::Spectrum& s = c.spectra[0];
  ASSERT_EQ(s.points(), 1024u);
  ASSERT_EQ(s.x->size(), 1024u);
  EXPECT_EQ(s.x->front(), 100.0);
  // The last X has to be the header's value itself. Computed as 100 + 1023 * step it could miss
  // 3.3 by a rounding error.
  EXPECT_EQ(s.x->back(), 3.3);
  // 1024 points have 1023 gaps. The comparison is exact, so the reader has to multiply the step by
  // the index; adding it up point by point would gather rounding errors.
  const double step = (3.3 - 100.0) / 1023.0;
  for (size_t j = 1; j < 1023; ++j)
    EXPECT_EQ((*s.x)[j], 100.0 + static_cast<double>(j) * step) << j;
  for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(s.y[i], static_cast<double>(y[i])) << i;
}

TEST(SpcReader, SinglePointTakesTheLastX) {
  SpcImage image;
  image.exponent(-128).points(1).range(5.0, 9.0).subheader({}).floats({2.5f});
  const Content c = read(image);
  ASSERT_EQ(c.spectra[0].points(), 1u);
  // With one point there are no gaps and a step would divide by 0, so X is the end of the range,
  // 9, not its start.
  EXPECT_EQ(c.spectra[0].x->at(0), 9.0);
  EXPECT_EQ(c.spectra[0].y[0], 2.5);
}

TEST(SpcReader, MultifileDecodesEachSpectrumWithItsOwnExponent) {
  SpcImage image;
  // The header's exponent of 99 must not influence any value: in a multifile each subheader brings
  // its own.
  image.flags(spc::kTmulti).exponent(99).points(2).range(0.0, 1.0).spectra(3);
  image.subheader({.exponent = 0, .index = 0, .z = 2.9f}).ints32({1 << 30, -(1 << 30)});
  image.subheader({.exponent = -3, .index = 1, .z = -2.9f}).ints32({1 << 20, 7});
  image.subheader({.exponent = -128, .index = 2}).floats({1.5f, -0.125f});
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 3u);
  EXPECT_TRUE(c.multifile);
  // An exponent of 0 in a subheader is 2^0, not "the header's".
  EXPECT_EQ(c.spectra[0].y[0], 0.25);
  EXPECT_EQ(c.spectra[0].y[1], -0.25);
  EXPECT_EQ(c.spectra[1].y[0], std::ldexp(1.0, 20 - 3 - 32));
  EXPECT_EQ(c.spectra[1].y[1], 7.0 * std::ldexp(1.0, -35));
  EXPECT_EQ(c.spectra[2].y[0], 1.5);
  EXPECT_EQ(c.spectra[2].y[1], -0.125);
  for (const spc::Spectrum& s : c.spectra) EXPECT_EQ(*s.x, (std::vector<double>{0.0, 1.0}));
  // Subheaders are kept as raw bytes, so the fraction of -2.9 is still there.
  EXPECT_EQ(little_endian::load<float>(c.spectra[1].subheader.data() + spc::subheader::kSubtime),
            -2.9f);
  EXPECT_EQ(c.spectra[2].subheader[spc::subheader::kSubindx], 2);
}

TEST(SpcReader, MultifileWithOneSpectrum) {
  SpcImage image;
  image.flags(spc::kTmulti).exponent(-128).points(2).range(1.0, 2.0).spectra(1);
  image.subheader({.exponent = -128}).floats({3.0f, 4.0f});
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 1u);
  // The flag decides this, not the number of spectra.
  EXPECT_TRUE(c.multifile);
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{3.0, 4.0}));
}

TEST(SpcReader, WithoutTmultiTheHeaderExponentGovernsAndFnsubIsIgnored) {
  SpcImage image;
  // Without kTmulti the count of 50 is ignored and exactly one spectrum is read.
  image.exponent(16).points(1).range(0.0, 0.0).spectra(50);
  // The subheader's -128 would mark the values as floats if it were used. The header's 16 applies
  // instead: 2147483647 * 2^(16 - 32).
  image.subheader({.exponent = -128}).ints32({2147483647});
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 1u);
  EXPECT_DOUBLE_EQ(c.spectra[0].y[0], 2147483647.0 / 65536.0);  // 32767.99998...
}

// stored is the raw integer in the file and flags decides whether it is written with 16 or 32
// bits. The expected value is stored * 2^(exponent - 16) or stored * 2^(exponent - 32).
struct IntegerCase {
  const char* name;
  uint8_t flags;
  int8_t exponent;
  int32_t stored;
  double expected;
};

TEST(SpcReader, IntegerValuesScaleByTheExponent) {
  // The exponents 127 and -127 are the ends of the integer range, since -128 marks floats. The
  // smallest result, -2^-159, is beyond what a float can hold and shows that scaling is done in
  // double. For 16 bits, -32768 / 65536 gives -0.5.
  const IntegerCase cases[] = {
      {"int32 e0 max", 0, 0, 2147483647, 2147483647.0 / 4294967296.0},
      {"int32 e16", 0, 16, 2147483647, 2147483647.0 / 65536.0},
      {"int32 e-7", 0, -7, -123456789, -123456789.0 / 128.0 / 4294967296.0},
      {"int32 e127", 0, 127, 1, std::ldexp(1.0, 95)},
      {"int32 e-127", 0, -127, -1, -std::ldexp(1.0, -159)},
      {"int16 e0 min", spc::kTsprec, 0, -32768, -0.5},
      {"int16 e15", spc::kTsprec, 15, 32767, 32767.0 / 2.0},
      {"int16 e-5", spc::kTsprec, -5, 1000, 1000.0 / 32.0 / 65536.0},
  };
  for (const IntegerCase& k : cases) {
    SpcImage image;
    // The second point is 0 throughout and has to stay exactly 0 under every exponent.
    image.flags(k.flags).exponent(k.exponent).points(2).range(0.0, 1.0).subheader({});
    if (k.flags & spc::kTsprec) {
      image.ints16({static_cast<int16_t>(k.stored), 0});
    } else {
      image.ints32({k.stored, 0});
    }
    const Content c = read(image);
    EXPECT_EQ(c.spectra[0].y[0], k.expected) << k.name;
    EXPECT_EQ(c.spectra[0].y[1], 0.0) << k.name;
  }
}

TEST(SpcReader, SixteenBitFlagDoesNotNarrowFloatSpectra) {
  SpcImage image;
  image.flags(spc::kTsprec | spc::kTmulti).points(2).range(0.0, 1.0).spectra(2);
  image.subheader({.exponent = 1}).ints16({16384, -16384});
  // The exponent -128 outranks kTsprec: these values take 4 bytes each. Reading them as 16-bit
  // numbers would give wrong values and leave the rest of the spectrum unread.
  image.subheader({.exponent = -128}).floats({0.75f, 8.0f});
  const Content c = read(image);
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{0.5, -0.5}));
  EXPECT_EQ(c.spectra[1].y.values(), (std::vector<double>{0.75, 8.0}));
}

// ---- Layout 102: one X array for all spectra

TEST(SpcReader, CommonXIsReadOnceAndSharedByEverySpectrum) {
  SpcImage image;
  image.flags(spc::kTmulti | spc::kTxvals).exponent(-128).points(3).spectra(2);
  // The common X array stands before the first subheader and appears once, however many spectra
  // follow.
  image.floats({1.0f, 2.0f, 4.5f});
  image.subheader({.exponent = -128}).floats({10.0f, 20.0f, 30.0f});
  image.subheader({.exponent = -128}).floats({-1.0f, -2.0f, -3.0f});
  const Content c = read(image);
  EXPECT_EQ(c.layout, spc::kLayoutCommonX);
  ASSERT_EQ(c.spectra.size(), 2u);
  for (const spc::Spectrum& s : c.spectra) EXPECT_EQ(*s.x, (std::vector<double>{1.0, 2.0, 4.5}));
  EXPECT_EQ(c.spectra[1].y.values(), (std::vector<double>{-1.0, -2.0, -3.0}));
}

TEST(SpcReader, TxyxysWithoutTxvalsIsEvenlySpaced) {
  SpcImage image;
  image.flags(spc::kTxyxys)
      .exponent(-128)
      .points(2)
      .range(1.0, 3.0)
      .subheader({})
      .floats({5.0f, 6.0f});
  // kTxyxys has a meaning only together with kTxvals. Here no X array is stored, and X comes from
  // the range 1 to 3.
  EXPECT_EQ(read(image).layout, spc::kLayoutEvenX);
}

// ---- Layout 103: an X array for every spectrum

SpcImage xyxyImage(int32_t fnpts) {
  SpcImage image;
  // In this layout fnpts is no point count but the offset of a subfile directory, with 0 for none.
  // Each subheader states its own number of points, and its X array and then its Y values follow.
  image.flags(spc::kTmulti | spc::kTxvals | spc::kTxyxys).exponent(-128).points(fnpts).spectra(2);
  image.subheader({.exponent = -128, .points = 2}).floats({1.0f, 2.0f}).floats({10.0f, 20.0f});
  // X is stored as floats even where Y is integers. With exponent 2, 2^30 * 2^-30 is 1 and -(2^29)
  // * 2^-30 is -0.5.
  image.subheader({.exponent = 2, .points = 3})
      .floats({5.0f, 6.0f, 7.0f})
      .ints32({1 << 30, 0, -(1 << 29)});
  return image;
}

TEST(SpcReader, XPerSpectrumGivesEachSpectrumItsOwnPoints) {
  const Content c = read(xyxyImage(0));
  EXPECT_EQ(c.layout, spc::kLayoutXPerSpectrum);
  ASSERT_EQ(c.spectra.size(), 2u);
  EXPECT_EQ(*c.spectra[0].x, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(*c.spectra[1].x, (std::vector<double>{5.0, 6.0, 7.0}));
  EXPECT_EQ(c.spectra[1].y.values(), (std::vector<double>{1.0, 0.0, -0.5}));
}

TEST(SpcReader, XPerSpectrumAcceptsASubfileDirectoryInsideTheFile) {
  SpcImage image = xyxyImage(0);
  // Taken before the entries are appended, so it is the offset where the directory will start: 512
  // + 48 + 56 = 616.
  const auto directory = static_cast<int32_t>(image.size());
  // Each image.size() in the chain is evaluated after the call before it, so the three fields land
  // at 616, 620 and 624. Passing one stored size would write them over each other.
  image.points(directory).i32(image.size(), 512).i32(image.size(), 56).f32(image.size(), 0.0f);
  image.i32(image.size(), 568).i32(image.size(), 68).f32(image.size(), 1.0f);
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 2u);
  EXPECT_EQ(c.spectra[1].points(), 3u);
}

TEST(SpcReader, XPerSpectrumRefusesAnFnptsThatIsNoDirectory) {
  // An offset of 100 lies in the 512-byte header, where no directory can be.
  EXPECT_TRUE(refused(xyxyImage(100)));  // inside the header
  EXPECT_TRUE(refused(xyxyImage(-1)));
  SpcImage image = xyxyImage(0);
  // A directory of two 12-byte entries that would run past the end.
  image.points(static_cast<int32_t>(image.size()) - 12);
  // 616 - 12 = 604, and two entries from there would end at 628, past the 616 bytes of the file.
  EXPECT_TRUE(refused(image));
  // The largest offset also checks that adding the directory's length does not overflow into a
  // small or negative number.
  image.points(std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(refused(image));
}

TEST(SpcReader, XPerSpectrumRefusesSpectraWithoutPointsOrWithMoreThanTheFileHolds) {
  // The file holds 3 points, 24 bytes of X and Y, while 4 points need 32. The lowest int32 times 8
  // wraps to 0 in 32-bit arithmetic, so a size computed that way would seem to fit.
  for (int32_t points :
       {0, -1, 4, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    SpcImage image;
    image.flags(spc::kTxvals | spc::kTxyxys).exponent(-128);
    image.subheader({.exponent = -128, .points = points})
        .floats({1.0f, 2.0f, 3.0f})
        .floats({4.0f, 5.0f, 6.0f});
    EXPECT_TRUE(refused(image)) << points;
  }
}

// ---- The old 256-byte header

SpcImage oldImage(uint8_t flags, int16_t exponent, float points) {
  // The argument true selects the old header form. The numbers below are byte offsets in that
  // header; the point count and both ends of the range are floats, and data appended later start
  // at 256.
  SpcImage image(true);
  image.u8(0, flags)
      .u16(2, static_cast<uint16_t>(exponent))
      .f32(4, points)
      .f32(8, 10.0f)
      .f32(12, 20.0f);
  // The year is stored with extra bits set above its lower 12, so a reader that does not mask them
  // gets a wrong date.
  image.u8(16, 13).u8(17, 2).u16(18, 0x5000 | 1997).u8(20, 3).u8(21, 9).u8(22, 8).u8(23, 46);
  image.text(24, "4.0 CM-1").text(64, "Old comment").text(194, "labels");
  // The first spectrum's subheader: the old header's last 32 bytes.
  image.u8(224, 0x01).u8(225, static_cast<uint8_t>(exponent)).f32(228, 0.5f);
  return image;
}

TEST(SpcReader, OldSingleSpectrumReadsWordSwappedIntegersFromOffset256) {
  SpcImage image = oldImage(0, 16, 3.4f);
  // Old files store 32-bit integers with their two 16-bit halves exchanged. Put right and scaled
  // by 2^(16 - 32), these are 196608 / 65536 = 3, then -1, and 98304 / 65536 = 1.5.
  image.ints32(
      {test::wordSwapped(65536 * 3), test::wordSwapped(-65536), test::wordSwapped(0x00018000)});
  const Content c = read(image);
  EXPECT_TRUE(c.oldFormat);
  ASSERT_EQ(c.spectra.size(), 1u);
  ASSERT_EQ(c.spectra[0].points(), 3u);
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{3.0, -1.0, 1.5}));
  // The count of 3.4 is rounded to 3 points, so the range 10 to 20 has two gaps of 5.
  EXPECT_EQ(*c.spectra[0].x, (std::vector<double>{10.0, 15.0, 20.0}));
  EXPECT_EQ(c.spectra[0].subheader[0], 0x01);
  EXPECT_EQ(little_endian::load<float>(c.spectra[0].subheader.data() + spc::subheader::kSubtime),
            0.5f);
}

TEST(SpcReader, OldHeaderBecomesANewFormHeader) {
  SpcImage image = oldImage(0, 16, 2.6f);
  image.ints32({0, 0, 0});
  const Content c = read(image);
  const uint8_t* h = c.header.data();
  EXPECT_EQ(h[spc::header::kFversn], spc::kVersionNew);
  // The old header holds the exponent in 16 bits, the new form in a single signed byte.
  EXPECT_EQ(static_cast<int8_t>(h[spc::header::kFexp]), 16);
  EXPECT_EQ(h[spc::header::kFexper], 0);
  EXPECT_EQ(headerI32(c, spc::header::kFnpts), 3);  // 2.6 rounded
  // The old header has no count of spectra, so the reader fills in the number that it found.
  EXPECT_EQ(headerI32(c, spc::header::kFnsub), 1);
  // The ends of the range are floats in the old header and doubles in the new one.
  EXPECT_EQ(little_endian::load<double>(h + spc::header::kFfirst), 10.0);
  EXPECT_EQ(little_endian::load<double>(h + spc::header::kFlast), 20.0);
  EXPECT_EQ(h[spc::header::kFxtype], 13);
  EXPECT_EQ(h[spc::header::kFytype], 2);
  // The year's top four bits are no part of the date.
  EXPECT_EQ(little_endian::load<uint32_t>(h + spc::header::kFdate),
            spc::packDate(1997, 3, 9, 8, 46));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + spc::header::kFres.offset)), "4.0 CM-1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + spc::header::kFcmnt.offset)),
            "Old comment");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + spc::header::kFcatxt.offset)), "labels");
  EXPECT_EQ(headerI32(c, spc::header::kFlogoff), 0);
  EXPECT_FALSE(c.hasLog);
  // The old header is only 256 bytes long and offers nothing for the second half of the new form,
  // which has to be zero and not left undefined.
  for (size_t i = 256; i < 512; ++i) EXPECT_EQ(h[i], 0) << i;
}

TEST(SpcReader, OldPointCountRoundsToTheNearestInteger) {
  // 4.5 gives 5 and 0.5 gives 1, so halves go up. Rounding halves to the even number would give 4
  // and 0, and the last case would then be refused.
  const std::pair<float, size_t> cases[] = {{4.4f, 4}, {4.5f, 5}, {3.6f, 4}, {1.0f, 1}, {0.5f, 1}};
  for (const auto& [stored, points] : cases) {
    SpcImage image = oldImage(0, 0, stored);
    // Five integers are enough for the largest count; with fewer points the remaining bytes are
    // simply not read.
    image.ints32({0, 0, 0, 0, 0});
    EXPECT_EQ(read(image).spectra[0].points(), points) << stored;
  }
}

TEST(SpcReader, OldMultifileReadsSpectraToTheEndEachWithItsSubheader) {
  SpcImage image = oldImage(spc::kTmulti, -2, 2.0f);
  image.ints32({test::wordSwapped(1 << 30), test::wordSwapped(0)});  // subexp -2 (header copy)
  image.subheader({.exponent = 0, .index = 1, .z = 1.0f})
      .ints32({test::wordSwapped(-(1 << 30)), 0});
  image.subheader({.exponent = 1, .index = 2, .z = 2.0f}).ints32({test::wordSwapped(1 << 30), 0});
  // Two integers would need 8 bytes and only 3 are there. Old multifiles have no stated count, so
  // the walk ends at the last complete spectrum and the file is still accepted.
  image.subheader({.exponent = 1, .index = 3}).raw({1, 2, 3});  // a spectrum cut short: not there
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 3u);
  EXPECT_TRUE(c.multifile);
  // 2^30 * 2^(-2 - 32) = 2^-4. The next two use exponents 0 and 1 from their own subheaders: -0.25
  // and 0.5.
  EXPECT_EQ(c.spectra[0].y[0], 0.0625);
  EXPECT_EQ(c.spectra[1].y[0], -0.25);
  EXPECT_EQ(c.spectra[2].y[0], 0.5);
  EXPECT_EQ(little_endian::load<float>(c.spectra[2].subheader.data() + spc::subheader::kSubtime),
            2.0f);
  EXPECT_EQ(headerI32(c, spc::header::kFnsub), 3);
}

TEST(SpcReader, OldSixteenBitValuesAreNotWordSwapped) {
  SpcImage image = oldImage(spc::kTsprec | spc::kTmulti, -1, 2.0f);
  // A 16-bit value has no halves to exchange. With exponent -1 the factor is 2^-17, so 16384 gives
  // 0.125 and -32768 gives -0.25.
  image.ints16({16384, -32768});
  image.subheader({.exponent = 0}).ints16({-16384, 1});
  const Content c = read(image);
  ASSERT_EQ(c.spectra.size(), 2u);
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{0.125, -0.25}));
  EXPECT_EQ(c.spectra[1].y.values(), (std::vector<double>{-0.25, 1.0 / 65536.0}));
}

TEST(SpcReader, OldFilesWithACommonXArrayStoreIntegersInTheirOrder) {
  SpcImage image = oldImage(spc::kTxvals | spc::kTmulti, 0, 2.0f);
  // The first subheader is part of the old header, so the X array comes after it and directly
  // before the first Y values. X also runs downwards here and must keep its order.
  image.floats({3.0f, 1.0f}).ints32({1 << 30, -(1 << 30)});
  image.subheader({.exponent = 1}).ints32({1 << 30, 0});
  const Content c = read(image);
  EXPECT_EQ(c.layout, spc::kLayoutCommonX);
  ASSERT_EQ(c.spectra.size(), 2u);
  EXPECT_EQ(*c.spectra[0].x, (std::vector<double>{3.0, 1.0}));
  // 2^30 / 2^32 = 0.25 with the halves as stored. Exchanging them would turn 0x40000000 into
  // 0x4000 and give a tiny number.
  EXPECT_EQ(c.spectra[0].y.values(), (std::vector<double>{0.25, -0.25}));
  EXPECT_EQ(c.spectra[1].y.values(), (std::vector<double>{0.5, 0.0}));
}

TEST(SpcReader, OldFilesWithoutTheirFirstSpectrumOrPointsAreRefused) {
  EXPECT_TRUE(refused(oldImage(0, 0, 4.0f)));             // no data at all
  EXPECT_TRUE(refused(oldImage(spc::kTmulti, 0, 4.0f)));  // no first spectrum to walk from
  SpcImage tooShort = oldImage(0, 0, 2.0f);
  // One byte less than the old header's 256.
  EXPECT_TRUE(refused(tooShort.truncate(255)));
  // 0.4 rounds to 0 points and 3e9 is above the int32 range, while NaN and infinity have no
  // integer at all. Converting such a float to an integer is undefined in C++, so the range has to
  // be checked before the conversion.
  for (float points : {0.0f, 0.4f, -3.0f, 3e9f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
    SpcImage image = oldImage(0, 0, points);
    image.ints32({0, 0, 0, 0});
    EXPECT_TRUE(refused(image)) << points;
  }
}

// ---- Files that are not of this format, or announce more than they hold

TEST(SpcReader, RefusesOtherVersions) {
  for (int version : {0x00, 0x4C, 0x4A, 0x33, 0xCF, 0xFF}) {
    SpcImage image;
    // Byte 1 holds the version. The rest forms a complete file with one point, so the version
    // alone can cause the refusal.
    image.u8(1, static_cast<uint8_t>(version))
        .exponent(-128)
        .points(1)
        .subheader({})
        .floats({1.0f});
    EXPECT_TRUE(refused(image)) << version;
  }
  EXPECT_TRUE(
      failsWith([] { spc::readSpc(std::span<const uint8_t>()); }, message::kArraysCanNotBeFound));
  // A single byte ends before the version byte, which must not be read past the end.
  const std::vector<uint8_t> one{0x00};
  EXPECT_TRUE(failsWith([&] { spc::readSpc(one); }, message::kArraysCanNotBeFound));
}

TEST(SpcReader, RefusesEveryTruncationOfAValidFile) {
  SpcImage image;
  image.flags(spc::kTmulti | spc::kTxvals).exponent(-128).points(3).spectra(2);
  image.floats({1.0f, 2.0f, 4.0f});
  image.subheader({.exponent = -128}).floats({1.0f, 2.0f, 3.0f});
  image.subheader({.exponent = 3}).ints32({1, 2, 3});
  const std::vector<uint8_t> whole = image.bytes();
  // The uncut file has to be accepted, or the refusals below would prove nothing about the
  // cutting.
  ASSERT_EQ(spc::readSpc(whole).spectra.size(), 2u);
  // The file has 512 + 12 + 2 * 44 = 612 bytes, and each length from 0 to 611 is tried. The header
  // announces 2 spectra, so a cut inside the second one refuses the file as a whole, unlike an old
  // multifile.
  for (size_t size = 0; size < whole.size(); ++size) {
    const std::vector<uint8_t> cut(whole.begin(),
                                   whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_TRUE(failsWith([&] { spc::readSpc(cut); }, message::kArraysCanNotBeFound)) << size;
  }
}

TEST(SpcReader, RefusesHostileCountsWithoutAllocatingForThem) {
  const int32_t huge = std::numeric_limits<int32_t>::max();
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t fnpts;
    int32_t fnsub;
  };
  // Counts have to be compared with the bytes present before memory is reserved. Multiplying in 32
  // bits is not enough: 2147483647 * 4 wraps to -4. The cases 5 of 4 and 2 of 1 are just one
  // beyond what the file holds.
  const Case cases[] = {
      {"fnpts 0", 0, 0, 1},
      {"fnpts -1", 0, -1, 1},
      {"fnpts min", 0, lowest, 1},
      {"fnpts huge", 0, huge, 1},
      {"fnpts huge, common X", spc::kTxvals, huge, 1},
      {"fnpts 5 of 4", 0, 5, 1},
      {"fnsub 0", spc::kTmulti, 4, 0},
      {"fnsub -1", spc::kTmulti, 4, -1},
      {"fnsub min", spc::kTmulti, 4, lowest},
      {"fnsub huge", spc::kTmulti, 4, huge},
      {"fnsub 2 of 1", spc::kTmulti, 4, 2},
  };
  for (const Case& k : cases) {
    SpcImage image;
    image.flags(k.flags).exponent(-128).points(k.fnpts).spectra(k.fnsub).range(0.0, 1.0);
    // With kTxvals the X array has to be present, so that the point count is the only thing wrong.
    if (k.flags & spc::kTxvals) image.floats({1.0f, 2.0f, 3.0f, 4.0f});
    image.subheader({.exponent = -128})
        .floats({1.0f, 2.0f, 3.0f, 4.0f});  // one spectrum of 4 points
    EXPECT_TRUE(refused(image)) << k.name;
  }
}

// ---- The log block

SpcImage withLog() {
  // The base for the log tests, without a log yet: 512 + 32 + 8 = 552 bytes. Callers append the
  // log block or set its offset themselves.
  SpcImage image;
  image.exponent(-128).points(2).range(0.0, 1.0).subheader({}).floats({1.0f, 2.0f});
  return image;
}

// Reads from the log header that the reader holds, which it may have rewritten, not from the bytes
// of the image.
int32_t logField(const Content& c, size_t offset) {
  return little_endian::load<int32_t>(c.logHeader.data() + offset);
}

TEST(SpcReader, ReadsTheLogBlocksDataAndText) {
  SpcImage image = withLog();
  // The length is given because a zero byte would end the string early. The 16 bytes are 14
  // characters, the written zero and the literal's own terminator, and all of them count as text.
  image.log({9, 8, 7, 6}, std::string("line 1\r\nline \xB5\0", 16));
  const Content c = read(image);
  EXPECT_TRUE(c.hasLog);
  EXPECT_EQ(c.logBytes, (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(c.logText, std::string("line 1\r\nline \xB5\0", 16));
  EXPECT_EQ(logField(c, spc::log_header::kLogsizd), 64 + 4 + 16);
  EXPECT_EQ(logField(c, spc::log_header::kLogsizm), 4096);
  EXPECT_EQ(logField(c, spc::log_header::kLogtxto), 68);
  EXPECT_EQ(logField(c, spc::log_header::kLogbins), 4);
}

TEST(SpcReader, ALogBlockThatRunsPastTheEndIsReadAsFarAsTheFileGoes) {
  SpcImage image = withLog();
  image.log({1, 2, 3}, "0123456789");
  // Removes the last 4 of the 10 text characters while the log header still announces them all.
  image.truncate(image.size() - 4);
  const Content c = read(image);
  EXPECT_EQ(c.logBytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(c.logText, "012345");
  // The held header describes what is held.
  EXPECT_EQ(logField(c, spc::log_header::kLogsizd), 64 + 3 + 6);
  EXPECT_EQ(logField(c, spc::log_header::kLogtxto), 67);
  EXPECT_EQ(logField(c, spc::log_header::kLogbins), 3);

  SpcImage dataCut = withLog();
  // size() is evaluated after log() has appended its block, so the cut takes the 4 text bytes and
  // 2 of the 5 data bytes.
  dataCut.log({1, 2, 3, 4, 5}, "text").truncate(dataCut.size() - 6);
  const Content d = read(dataCut);
  EXPECT_EQ(d.logBytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(d.logText, "");
  EXPECT_EQ(logField(d, spc::log_header::kLogbins), 3);
}

TEST(SpcReader, TheLogTextRunsFromLogtxtoToTheEndOfTheBlock) {
  // A disk area of 5 bytes between the data and the text, which the held log leaves out.
  SpcImage image = withLog();
  // The block is 74 bytes long and its text starts at 71, after 2 data bytes and the 5 of the disk
  // area.
  image.logHeader(64 + 2 + 5 + 3, 64 + 2 + 5, 2, 5).raw({0xA, 0xB}).raw({0, 0, 0, 0, 0});
  // Three characters reach the block's end at 74. The word trail lies beyond it and must not be
  // read, though the file goes on.
  image.text(image.size(), "xyz").text(image.size() + 3, "trail");
  const Content c = read(image);
  EXPECT_EQ(c.logBytes, (std::vector<uint8_t>{0xA, 0xB}));
  EXPECT_EQ(c.logText, "xyz");
  // Without the disk area the text follows the data: 64 + 2 = 66, and the whole is 69 bytes long.
  EXPECT_EQ(logField(c, spc::log_header::kLogtxto), 66);
  EXPECT_EQ(logField(c, spc::log_header::kLogsizd), 69);
  EXPECT_EQ(logField(c, spc::log_header::kLogdsks), 0);
}

TEST(SpcReader, HostileLogFieldsReadOnlyWhatIsInTheFile) {
  const int32_t huge = std::numeric_limits<int32_t>::max();
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* name;
    int32_t logsizd, logtxto, logbins;
    // The number of data bytes that can be read: a negative logbins gives 0 and one that is too
    // large gives all 16 bytes up to the file's end.
    size_t dataBytes;
    const char* text;
  };
  // After each log header the file holds 16 more bytes, "0123456789abcdef", and ends.
  const Case cases[] = {
      {"logbins huge", 80, 70, huge, 16, "6789abcdef"},
      {"logbins negative", 80, 64, -5, 0, "0123456789abcdef"},
      {"logbins min", 80, 64, lowest, 0, "0123456789abcdef"},
      {"logtxto negative", 80, -64, 0, 0, ""},
      {"logtxto inside the log header", 80, 10, 0, 0, ""},
      {"logtxto huge", 80, huge, 0, 0, ""},
      {"logsizd huge", huge, 64, 0, 0, "0123456789abcdef"},
      {"logsizd below logtxto", 10, 64, 0, 0, ""},
      {"logsizd negative", -1, 64, 0, 0, ""},
  };
  // Data and text are limited separately and may overlap. In the first case all 16 bytes are data,
  // while the text from offset 70 takes the last 10 of them again.
  for (const Case& k : cases) {
    SpcImage image = withLog();
    image.logHeader(k.logsizd, k.logtxto, k.logbins).text(image.size(), "0123456789abcdef");
    const Content c = read(image);
    EXPECT_TRUE(c.hasLog) << k.name;
    EXPECT_EQ(c.logBytes.size(), k.dataBytes) << k.name;
    EXPECT_EQ(c.logText, k.text) << k.name;
    EXPECT_EQ(logField(c, spc::log_header::kLogbins), static_cast<int32_t>(c.logBytes.size()))
        << k.name;
    // The held size is computed from what was read, so it can differ from the file's own: the
    // first case gives 64 + 16 + 10 = 90, not 80.
    EXPECT_EQ(logField(c, spc::log_header::kLogsizd),
              static_cast<int32_t>(64 + c.logBytes.size() + c.logText.size()))
        << k.name;
  }
}

TEST(SpcReader, AnFlogoffOutsideTheFileGivesAnEmptyLog) {
  for (int32_t offset :
       {100000, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    SpcImage image = withLog();
    image.logOffset(offset);
    const Content c = read(image);
    // Any nonzero flogoff counts as a log, even one that points nowhere. The spectra are still
    // read and the file is not refused.
    EXPECT_TRUE(c.hasLog) << offset;
    EXPECT_TRUE(c.logBytes.empty()) << offset;
    EXPECT_TRUE(c.logText.empty()) << offset;
    // An empty log is still described by a header that covers itself alone, 64 bytes.
    EXPECT_EQ(logField(c, spc::log_header::kLogsizd), 64) << offset;
  }
  SpcImage inHeader = withLog();
  inHeader.logOffset(540);  // the last 12 bytes of the file: a log header cut short
  const Content c = read(inHeader);
  EXPECT_TRUE(c.logBytes.empty());
}

// ---- Extension test and robustness

TEST(SpcReader, SpcExtensionIsTheLastThreeCharactersInAnyCase) {
  // No dot is required: the bare name spc passes, and so does noDotspc.
  for (const char* path : {"a.spc", "A.SPC", "x.Spc", "spc", "dir/file.sPC", "noDotspc"}) {
    EXPECT_TRUE(spc::hasSpcExtension(path)) << path;
  }
  // Names shorter than three characters need their own check, since size minus 3 would wrap round
  // to a huge position.
  for (const char* path : {"", "sp", "pc", "a.spx", "a.spc ", "a.spc.txt", "a.sp"}) {
    EXPECT_FALSE(spc::hasSpcExtension(path)) << path;
  }
}

// Every byte of valid images of each layout changed in turn: reading either succeeds with
// spectra that keep the invariants or refuses with the message; it never crashes.
TEST(SpcReader, DamagedImagesAreReadSafelyOrRefused) {
  std::vector<std::vector<uint8_t>> images;
  images.push_back(xyxyImage(0).bytes());
  SpcImage even = withLog();
  even.log({1, 2, 3, 4}, "text");
  images.push_back(even.bytes());
  SpcImage old = oldImage(spc::kTmulti, 3, 2.0f);
  old.ints32({1, 2}).subheader({.exponent = 1}).ints32({3, 4});
  images.push_back(old.bytes());
  // A fixed seed makes every run try the same damage, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short period, so the lowest 8 are dropped
    // before the callers take remainders.
    return seed >> 8;
  };
  for (const std::vector<uint8_t>& original : images) {
    for (size_t position = 0; position < original.size(); ++position) {
      for (uint8_t value :
           {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}, static_cast<uint8_t>(next())}) {
        std::vector<uint8_t> damaged = original;
        damaged[position] = value;
        // About one image in four is also cut to a random shorter length, possibly to nothing and
        // possibly before the changed byte.
        if (next() % 4 == 0) damaged.resize(next() % damaged.size());
        // Only Failure is caught. Another exception, such as a failed allocation for an absurd
        // count, escapes and fails the test.
        try {
          const Content c = spc::readSpc(damaged);
          ASSERT_FALSE(c.spectra.empty());
          for (const spc::Spectrum& s : c.spectra) {
            ASSERT_GE(s.points(), 1u);
            ASSERT_NE(s.x, nullptr);
            // Callers index X and Y with the same number, so a shorter X array would be read past
            // its end.
            ASSERT_EQ(s.x->size(), s.points());
          }
          // This has to hold without a log as well: then the held header says 0 and there are no
          // bytes.
          ASSERT_EQ(little_endian::load<int32_t>(c.logHeader.data() + spc::log_header::kLogbins),
                    static_cast<int32_t>(c.logBytes.size()));
        } catch (const Failure& failure) {
          ASSERT_STREQ(failure.message(), message::kArraysCanNotBeFound);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pellix
