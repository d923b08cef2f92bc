// Reading spectra, building them with SetSpectrumData, filling them with AddSpectrum and
// UpdateSpectrum, and the Z index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "support/expect_failure.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;
namespace h = spc::header;
namespace sub = spc::subheader;

// The steps are exactly 1, so a document built from these X values takes the evenly spaced layout.
const std::vector<double> kX5{1, 2, 3, 4, 5};
// Each value is exact in a 32-bit float, so EXPECT_EQ needs no tolerance even where spectra are
// stored as floats.
const std::vector<double> kY5{0.5, 0.25, 0.125, 10, 20};

uint8_t headerByte(const SpectrumDocument& d, size_t offset) { return d.content().header[offset]; }
int32_t headerI32(const SpectrumDocument& d, size_t offset) {
  return little_endian::load<int32_t>(d.content().header.data() + offset);
}
// The reference points into the document, so it must not be kept across a call that replaces the
// spectra.
const spc::SubheaderImage& subheaderOf(const SpectrumDocument& d, size_t s) {
  return d.content().spectra[s].subheader;
}

// The point count comes from `x`, so `y` needs at least as many values. The date is fixed, and the
// test of refused input compares against it.
void setData(SpectrumDocument& d, int32_t spectra, const std::vector<double>& x,
             const std::vector<double>& y, int32_t z = 0) {
  d.setSpectrumData(spectra, static_cast<int32_t>(x.size()), x.data(), y.data(), "9:05",
                    "18/6/2018", z);
}

// Makes `d` hold the file `image`.
void load(SpectrumDocument& d, const test::SpcImage& image) {
  // The folder object lives only for this call, so a test must not count on the file still being
  // there afterwards.
  test_support::TempFolder folder;
  d.openFile(folder.write("file.spc", image.bytes()));
}

// ---- An empty document

TEST(Spectra, AnEmptyDocumentHasNoSpectra) {
  SpectrumDocument d;
  EXPECT_EQ(d.noOfSpectra(), 0);
  double x = 0, y = 0;
  // getSpectrumData reports missing arrays here, although index 0 is out of range as well. Once
  // data is set it has an index message of its own, so the check for an empty document must come
  // first.
  EXPECT_TRUE(failsWith([&] { d.getSpectrumData(0, 0, &x, &y); }, message::kArraysCanNotBeFound));
  EXPECT_TRUE(failsWith([&] { d.getDataPoint(0, 0, &x, &y); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(failsWith([&] { d.getNoOfPoints(0); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(failsWith([&] { d.getZIndex(0); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(failsWith([&] { d.setZIndex(0, 1); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(failsWith([&] { d.addSpectrum(0, 1, &y, 0); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(failsWith([&] { d.updateSpectrum(0, 1, &y); }, message::kSpectrumParameterRange));
}

// ---- Getters and their range messages

TEST(Spectra, GettersCheckSpectrumPointAndCount) {
  SpectrumDocument d;
  setData(d, 2, kX5, kY5);
  std::vector<double> x(5), y(5);
  // Two spectra make 0 and 1 valid, so 2 is the first index past the end. The largest int32_t
  // would show up a bound check that overflows.
  for (int32_t s : {-1, 2, std::numeric_limits<int32_t>::max()}) {
    EXPECT_TRUE(failsWith([&] { d.getSpectrumData(s, 5, x.data(), y.data()); },
                          message::kSpectrumIndexRange));
    EXPECT_TRUE(failsWith([&] { d.getDataPoint(s, 0, x.data(), y.data()); },
                          message::kSpectrumParameterRange));
    EXPECT_TRUE(failsWith([&] { d.getNoOfPoints(s); }, message::kSpectrumParameterRange));
    EXPECT_TRUE(failsWith([&] { d.getZIndex(s); }, message::kSpectrumParameterRange));
  }
  // The count must equal the 5 points held: 4 is refused too, not served as a partial read.
  for (int32_t n : {4, 6, 0, -1}) {
    EXPECT_TRUE(
        failsWith([&] { d.getSpectrumData(0, n, x.data(), y.data()); }, message::kNumberOfPoints))
        << n;
  }
  // Spectrum 1 has not been filled, yet it has points 0 to 4 like the other, so 5 is just past its
  // end.
  for (int32_t p : {-1, 5}) {
    EXPECT_TRUE(
        failsWith([&] { d.getDataPoint(1, p, x.data(), y.data()); }, message::kPointParameterRange))
        << p;
  }
  d.getSpectrumData(0, 5, x.data(), y.data());
  EXPECT_EQ(x, kX5);
  EXPECT_EQ(y, kY5);
  double px = 0, py = 0;
  d.getDataPoint(0, 4, &px, &py);
  EXPECT_EQ(px, 5.0);
  EXPECT_EQ(py, 20.0);
  EXPECT_EQ(d.getNoOfPoints(1), 5);
}

// ---- SetSpectrumData and BuildHeader

TEST(Spectra, EvenlySpacedSpectraGiveLayout101AndAMultifileHeader) {
  SpectrumDocument d;
  // The Y values and the Z index 7 go to spectrum 0 alone. Spectrum 1 shares the X values but
  // reads back as zeros with Z index 0.
  setData(d, 2, kX5, kY5, 7);
  EXPECT_EQ(d.noOfSpectra(), 2);
  EXPECT_EQ(d.content().layout, spc::kLayoutEvenX);
  EXPECT_TRUE(d.content().multifile);
  EXPECT_EQ(headerByte(d, h::kFtflgs), 0x14);
  EXPECT_EQ(headerByte(d, h::kFversn), 0x4B);
  // 0x80 is -128 as a signed byte, the exponent that marks Y values as floats instead of scaled
  // integers.
  EXPECT_EQ(headerByte(d, h::kFexp), 0x80);
  EXPECT_EQ(headerI32(d, h::kFnpts), 5);
  EXPECT_EQ(headerI32(d, h::kFnsub), 2);
  EXPECT_EQ(little_endian::load<double>(d.content().header.data() + h::kFfirst), 1.0);
  EXPECT_EQ(little_endian::load<double>(d.content().header.data() + h::kFlast), 5.0);
  std::vector<double> x(5), y(5);
  d.getSpectrumData(1, 5, x.data(), y.data());
  EXPECT_EQ(x, kX5);
  EXPECT_EQ(y, std::vector<double>(5, 0.0));
  EXPECT_EQ(d.getZIndex(0), 7);
  EXPECT_EQ(d.getZIndex(1), 0);
}

TEST(Spectra, TheSubheadersOfNewSpectraHoldFloatsAndTheirIndex) {
  SpectrumDocument d;
  setData(d, 3, kX5, kY5, -4);
  for (size_t s = 0; s < 3; ++s) {
    const spc::SubheaderImage& image = subheaderOf(d, s);
    EXPECT_EQ(image[sub::kSubexp], 0x80) << s;
    EXPECT_EQ(little_endian::load<uint16_t>(image.data() + sub::kSubindx), s) << s;
    EXPECT_EQ(little_endian::load<float>(image.data() + sub::kSubtime), s == 0 ? -4.0f : 0.0f) << s;
    for (size_t i : {size_t{0}, sub::kSubnext, sub::kSubnois, sub::kSubnpts, sub::kSubscan,
                     sub::kSubwlevel, sub::kSubresv}) {
      EXPECT_EQ(image[i], 0) << s << " " << i;
    }
  }
}

TEST(Spectra, UnevenlySpacedXGivesLayout102) {
  SpectrumDocument d;
  // Steps of 1 and 2 are uneven, which adds 0x80 to the flags: 0x94 is the 0x14 of several even
  // spectra plus 0x80. The second call replaces the data with a single spectrum, which leaves 0x80
  // alone.
  setData(d, 2, {1, 2, 4}, {0, 0, 0});
  EXPECT_EQ(d.content().layout, spc::kLayoutCommonX);
  EXPECT_EQ(headerByte(d, h::kFtflgs), 0x94);
  setData(d, 1, {1, 2, 4}, {0, 0, 0});
  EXPECT_EQ(headerByte(d, h::kFtflgs), 0x80);
  EXPECT_FALSE(d.content().multifile);
}

TEST(Spectra, TheEvenSpacingTestAllowsOneThousandthOfTheMeanStep) {
  struct Case {
    std::vector<double> x;
    int32_t layout;
  };
  // With a mean step of 1 the tolerance is 0.001, so 1.0005 is close enough to 1 and 1.002 is not.
  // With a mean step of -2 it is 0.002 in size, and 6.1 misses 6 by 0.1. A single point has no
  // step, and equal X values have a mean step of 0, where a deviation of 0 must still pass.
  const Case cases[] = {
      {{0, 1.0005, 2}, spc::kLayoutEvenX},
      {{0, 1.002, 2}, spc::kLayoutCommonX},
      {{5}, spc::kLayoutEvenX},
      {{3, 3, 3}, spc::kLayoutEvenX},
      {{10, 8, 6, 4}, spc::kLayoutEvenX},
      {{10, 8, 6.1, 4}, spc::kLayoutCommonX},
  };
  for (const Case& k : cases) {
    SpectrumDocument d;
    setData(d, 1, k.x, std::vector<double>(k.x.size(), 1.0));
    // The remainder turns index 1 into 0 for the case with one point, which has no second X value
    // to print.
    EXPECT_EQ(d.content().layout, k.layout) << k.x.size() << " " << k.x[1 % k.x.size()];
  }
}

TEST(Spectra, ASingleSpectrumIsNoMultifile) {
  SpectrumDocument d;
  setData(d, 1, kX5, kY5);
  EXPECT_EQ(headerByte(d, h::kFtflgs), 0);
  EXPECT_FALSE(d.content().multifile);
  EXPECT_EQ(headerI32(d, h::kFnsub), 1);
}

TEST(Spectra, BuildHeaderKeepsTheCommentAndClearsTheOtherTexts) {
  SpectrumDocument d;
  setData(d, 1, kX5, kY5);
  d.setComments("my comment");
  d.setInstrument("12345678");
  d.setMethod("method");
  // Shows that the text was really set, so the empty result below can only come from the second
  // setData.
  EXPECT_EQ(d.instrument(), "12345678");
  setData(d, 1, kX5, kY5);
  EXPECT_EQ(d.comments(), "my comment");
  EXPECT_EQ(d.instrument(), "");
  EXPECT_EQ(d.method(), "");
}

// Marks the header from byte 30 on with 0xA5 and rebuilds it, so a byte that the rebuild forgets
// keeps a visible mark. Lower bytes hold the flags, counts, range and units that describe the
// image to the reader, so they are left out.
TEST(Spectra, BuildHeaderZeroesEveryOtherField) {
  test::SpcImage image;
  image.exponent(-128).points(1).subheader({}).floats({1.0f});
  for (size_t i = 30; i < 512; ++i) image.u8(i, 0xA5);
  // The loop also overwrote the log offset at bytes 248 to 251. The image has no log, so this must
  // come after the loop.
  image.logOffset(0);
  SpectrumDocument d;
  load(d, image);
  // A known data type makes the rebuild write the byte at kFexper. A value that is no data type
  // would leave the old byte there, as the next test shows.
  d.setDataType(EDATA_GENERAL);
  setData(d, 1, kX5, kY5);
  const spc::HeaderImage& hd = d.content().header;
  for (size_t i = 30; i < 512; ++i) {
    // The rebuild writes a packed date into these four bytes, so they are not expected to be zero.
    const bool date = i >= h::kFdate && i < h::kFdate + 4;
    const bool comment = i >= h::kFcmnt.offset && i < h::kFcmnt.offset + h::kFcmnt.width;
    if (comment) {
      EXPECT_EQ(hd[i], 0xA5) << i;
    } else if (!date) {
      EXPECT_EQ(hd[i], 0) << i;
    }
  }
  EXPECT_EQ(hd[h::kFexper], 0);
}

TEST(Spectra, BuildHeaderEncodesUnitsAndDataType) {
  SpectrumDocument d;
  // Units and data type are set while there are no spectra yet. The document keeps them, and
  // setSpectrumData encodes them into the header it builds.
  d.setXUnit(EXUNIT_WAVENUMBERS);
  d.setYUnit(EYUNIT_ABSORBANCE);
  d.setDataType(EDATA_MASS_SPECTROMETRY);
  setData(d, 1, kX5, kY5);
  EXPECT_EQ(headerByte(d, h::kFxtype), 1);
  EXPECT_EQ(headerByte(d, h::kFytype), 2);
  EXPECT_EQ(headerByte(d, h::kFexper), 9);
  d.setDataType(7);
  setData(d, 1, kX5, kY5);
  EXPECT_EQ(headerByte(d, h::kFexper), 9);  // kept: 7 is no data type
  EXPECT_EQ(d.dataType(), 7);
}

TEST(Spectra, SetSpectrumDataPacksDateAndTime) {
  SpectrumDocument d;
  // The text gives the day first while packDate takes the year first. 18 cannot be a month, so a
  // swap of day and month would show.
  d.setSpectrumData(1, 5, kX5.data(), kY5.data(), "9:05", "18/6/2018", 0);
  EXPECT_EQ(little_endian::load<uint32_t>(d.content().header.data() + h::kFdate),
            spc::packDate(2018, 6, 18, 9, 5));
  EXPECT_EQ(d.date(), "18/6/2018");
  EXPECT_EQ(d.time(), "9:05");
}

TEST(Spectra, SetSpectrumDataDiscardsTheLog) {
  SpectrumDocument d;
  setData(d, 1, kX5, kY5);
  const uint8_t bytes[] = {1, 2, 3};
  d.setLogData(3, bytes, "text");
  setData(d, 1, kX5, kY5);
  EXPECT_EQ(d.sizeOfLogData(), 0);
  EXPECT_EQ(d.logText(), "");
  EXPECT_FALSE(d.content().hasLog);
  EXPECT_EQ(headerI32(d, h::kFlogoff), 0);
}

TEST(Spectra, SetSpectrumDataRejectsWhatItCannotHoldAndChangesNothing) {
  SpectrumDocument d;
  // A valid document comes first, so each refused call has something it could damage. Those calls
  // pass another date, 1/1/2000, which would show if it were stored before the check.
  setData(d, 2, kX5, kY5);
  const double* x = kX5.data();
  const double* y = kY5.data();
  const int32_t huge = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    int32_t spectra, points;
    const double* x;
    const double* y;
  };
  // The last two are refused for their size: 2147483647 spectra of one point need 32 + 4 bytes
  // each, about 77 GB. The arrays hold only 5 values, so a huge point count must be refused before
  // they are read.
  const Case cases[] = {
      {"no spectra", 0, 5, x, y},
      {"negative spectra", -1, 5, x, y},
      {"no points", 1, 0, x, y},
      {"negative points", 1, -5, x, y},
      {"no X", 1, 5, nullptr, y},
      {"no Y", 1, 5, x, nullptr},
      {"spectra beyond an SPC file", huge, 1, x, y},
      {"points beyond an SPC file", 1, huge, x, y},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(
        failsWith([&] { d.setSpectrumData(k.spectra, k.points, k.x, k.y, "1:00", "1/1/2000", 0); },
                  message::kArraysCanNotBeFound))
        << k.name;
    EXPECT_EQ(d.noOfSpectra(), 2) << k.name;
    EXPECT_EQ(d.date(), "18/6/2018") << k.name;
  }
}

// ---- AddSpectrum and UpdateSpectrum

TEST(Spectra, AddSpectrumFillsYValuesAndTheSubheader) {
  SpectrumDocument d;
  setData(d, 3, kX5, kY5);
  const std::vector<double> y{9, 8, 7, 6, 5};
  // addSpectrum fills a slot that setSpectrumData has already made and does not append, so the
  // count stays 3. Slots need not be filled in order: spectrum 1 is still all zeros here.
  d.addSpectrum(2, 5, y.data(), -3);
  std::vector<double> gotX(5), gotY(5);
  d.getSpectrumData(2, 5, gotX.data(), gotY.data());
  EXPECT_EQ(gotX, kX5);
  EXPECT_EQ(gotY, y);
  EXPECT_EQ(d.getZIndex(2), -3);
  EXPECT_EQ(little_endian::load<uint16_t>(subheaderOf(d, 2).data() + sub::kSubindx), 2);
  EXPECT_EQ(subheaderOf(d, 2)[sub::kSubexp], 0x80);
  EXPECT_EQ(d.noOfSpectra(), 3);
}

TEST(Spectra, AddAndUpdateRefuseAWrongPointCountAndChangeNothing) {
  SpectrumDocument d;
  setData(d, 2, kX5, kY5, 4);
  // Six values are enough for each count tried, so 6 is refused because the spectra have 5 points,
  // not because the array is short.
  const std::vector<double> y(6, 1.0);
  for (int32_t n : {4, 6, 0, -1}) {
    EXPECT_TRUE(
        failsWith([&] { d.addSpectrum(0, n, y.data(), 9); }, message::kNumberOfPointsParameter))
        << n;
    EXPECT_TRUE(
        failsWith([&] { d.updateSpectrum(0, n, y.data()); }, message::kNumberOfPointsParameter))
        << n;
  }
  EXPECT_TRUE(
      failsWith([&] { d.addSpectrum(2, 5, y.data(), 9); }, message::kSpectrumParameterRange));
  EXPECT_TRUE(
      failsWith([&] { d.updateSpectrum(-1, 5, y.data()); }, message::kSpectrumParameterRange));
  // A refused addSpectrum must leave both parts alone: the old Y values and the Z index 4,
  // although 9 was passed.
  std::vector<double> gotX(5), gotY(5);
  d.getSpectrumData(0, 5, gotX.data(), gotY.data());
  EXPECT_EQ(gotY, kY5);
  EXPECT_EQ(d.getZIndex(0), 4);
}

TEST(Spectra, UpdateSpectrumChangesOnlyTheYValues) {
  SpectrumDocument d;
  setData(d, 1, kX5, kY5, 6);
  // This has to be a copy: a reference would follow the update and compare the subheader with
  // itself.
  const spc::SubheaderImage before = subheaderOf(d, 0);
  const std::vector<double> y{-1, -2, -3, -4, -5};
  d.updateSpectrum(0, 5, y.data());
  std::vector<double> gotX(5), gotY(5);
  d.getSpectrumData(0, 5, gotX.data(), gotY.data());
  EXPECT_EQ(gotX, kX5);
  EXPECT_EQ(gotY, y);
  EXPECT_EQ(subheaderOf(d, 0), before);
}

TEST(Spectra, AddSpectrumMovesTheLogOffsetWhenALogIsHeld) {
  SpectrumDocument d;
  setData(d, 2, kX5, kY5);
  std::vector<double> y(5, 1.0);
  d.addSpectrum(1, 5, y.data(), 0);
  EXPECT_EQ(headerI32(d, h::kFlogoff), 0);  // no log
  // Text without data still counts as a log. Each spectrum takes a 32-byte subheader and 5 floats
  // of 4 bytes, so the log starts at 512 + 2 * 52 = 616.
  d.setLogData(0, nullptr, "log");
  EXPECT_EQ(headerI32(d, h::kFlogoff), 512 + 2 * (32 + 20));

  // 16-bit integers: the spectrum that AddSpectrum fills becomes floats, twice as wide.
  test::SpcImage image;
  image.flags(spc::kTmulti | spc::kTsprec).points(2).range(0.0, 1.0).spectra(2);
  // log() records the current end of the image as the log offset, so it has to follow the spectra.
  image.subheader({.exponent = 0})
      .ints16({1, 2})
      .subheader({.exponent = 0})
      .ints16({3, 4})
      .log({}, "log");
  load(d, image);
  EXPECT_EQ(headerI32(d, h::kFlogoff), 512 + 2 * (32 + 4));
  d.addSpectrum(1, 2, y.data(), 0);
  // Spectrum 0 keeps its two 16-bit integers in 4 bytes while spectrum 1 now takes 8, so the
  // offset moves from 584 to 588.
  EXPECT_EQ(headerI32(d, h::kFlogoff), 512 + (32 + 4) + (32 + 8));
}

TEST(Spectra, AddSpectrumOnAnOpenedIntegerFileStoresFloatsForThatSpectrum) {
  test::SpcImage image;
  image.flags(spc::kTmulti).points(2).range(0.0, 1.0).spectra(2);
  // A stored integer stands for integer * 2^(exponent - 32), so with exponent 0 the integer 2^30
  // reads as 0.25.
  image.subheader({.exponent = 0})
      .ints32({1 << 30, 0})
      .subheader({.exponent = 0})
      .ints32({0, 1 << 30});
  SpectrumDocument d;
  load(d, image);
  const std::vector<double> y{0.75, 0.5};
  d.addSpectrum(1, 2, y.data(), 3);
  EXPECT_EQ(subheaderOf(d, 1)[sub::kSubexp], 0x80);
  // Each spectrum has its own exponent, so spectrum 0 must still be read as integers after its
  // neighbour turns to floats.
  EXPECT_EQ(subheaderOf(d, 0)[sub::kSubexp], 0);
  double px = 0, py = 0;
  d.getDataPoint(0, 0, &px, &py);
  EXPECT_EQ(py, 0.25);
}

// Values given to an opened file's spectrum are held as given until the file is saved;
// the other spectra keep the file's integers.
TEST(Spectra, UpdateSpectrumOnAnOpenedIntegerFileHoldsTheGivenValues) {
  test::SpcImage image;
  image.flags(spc::kTmulti).points(2).range(0.0, 1.0).spectra(2);
  // Exponent 2 makes one integer step worth 2^-30, so 2^30 reads as 1.0 and 5 as 5 * 2^-30.
  image.subheader({.exponent = 2})
      .ints32({1 << 30, -(1 << 30)})
      .subheader({.exponent = 2})
      .ints32({5, -5});
  SpectrumDocument d;
  load(d, image);
  const std::vector<double> y{0.3, -0.7};
  d.updateSpectrum(0, 2, y.data());
  std::vector<double> gotX(2), gotY(2);
  d.getSpectrumData(0, 2, gotX.data(), gotY.data());
  // Neither 0.3 nor -0.7 is exact in a float or in the file's integers, so equality shows that the
  // doubles are still held unrounded.
  EXPECT_EQ(gotY, y);
  d.getSpectrumData(1, 2, gotX.data(), gotY.data());
  EXPECT_EQ(gotY, (std::vector<double>{5 * std::ldexp(1.0, -30), -5 * std::ldexp(1.0, -30)}));

  test_support::TempFolder folder;
  const std::string path = folder.path("updated.spc");
  d.saveFile(path);
  SpectrumDocument again;
  again.openFile(path);
  again.getSpectrumData(0, 2, gotX.data(), gotY.data());
  // 0.3 * 2^30 and -0.7 * 2^30, truncated toward zero.
  EXPECT_EQ(gotY, (std::vector<double>{322122547 * std::ldexp(1.0, -30),
                                       -751619276 * std::ldexp(1.0, -30)}));
  const std::vector<uint8_t> saved = test_support::readBytes(path);
  const std::vector<uint8_t>& original = image.bytes();
  // The first spectrum takes 32 + 2 * 4 = 40 bytes after the 512-byte header. What follows belongs
  // to the untouched spectrum and must be saved byte for byte.
  EXPECT_TRUE(std::equal(original.begin() + 512 + 40, original.end(), saved.begin() + 512 + 40));
}

// ---- Z index

TEST(Spectra, ZIndexTruncatesTowardZero) {
  test::SpcImage image;
  image.flags(spc::kTmulti).exponent(-128).points(1).spectra(6);
  // 2147483520 is 2^31 - 128, the largest float below 2^31, so it converts as it stands, while
  // 1e20 and -1e20 are held to the ends of the int32_t range.
  const float values[] = {2.9f,  -2.9f,  std::numeric_limits<float>::quiet_NaN(),
                          1e20f, -1e20f, 2147483520.0f};
  for (float z : values) image.subheader({.exponent = -128, .z = z}).floats({0.0f});
  SpectrumDocument d;
  load(d, image);
  EXPECT_EQ(d.getZIndex(0), 2);
  EXPECT_EQ(d.getZIndex(1), -2);
  EXPECT_EQ(d.getZIndex(2), 0);  // NaN
  EXPECT_EQ(d.getZIndex(3), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(d.getZIndex(4), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(d.getZIndex(5), 2147483520);
}

TEST(Spectra, SetZIndexStoresAFloat) {
  SpectrumDocument d;
  setData(d, 2, kX5, kY5);
  d.setZIndex(1, -3);
  EXPECT_EQ(d.getZIndex(1), -3);
  EXPECT_EQ(little_endian::load<float>(subheaderOf(d, 1).data() + sub::kSubtime), -3.0f);
  // 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216.
  d.setZIndex(0, 16777217);  // nearest float
  EXPECT_EQ(d.getZIndex(0), 16777216);
  EXPECT_TRUE(failsWith([&] { d.setZIndex(2, 1); }, message::kSpectrumParameterRange));
}

}  // namespace
}  // namespace pellix
