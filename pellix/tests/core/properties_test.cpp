// The header properties: date and time, texts, units, data type, axis titles; and the
// tables behind them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/axis_titles.h"
#include "access/date_time_text.h"
#include "access/spectrum_document.h"
#include "access/unit_codes.h"
#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

namespace h = spc::header;

// Tests the document's header properties and the free functions behind them: packing of date and
// time, text fields, unit codes and axis titles. Many tables are checked twice, once by calling
// the function directly and once through a document, either by setting a property or by opening a
// file image with the raw field filled in. Units and data type exist twice in a document, as the
// value that was set and as a code in the header, and the axis titles follow the header code. That
// is why a property and its title can disagree.
SpectrumDocument withHeader(const test::SpcImage& image) {
  test_support::TempFolder folder;
  SpectrumDocument d;
  d.openFile(folder.write("file.spc", image.bytes()));
  return d;
}

// The smallest image used here: one spectrum with a single float. Tests add the one header field
// they are about.
test::SpcImage singleFloat() {
  test::SpcImage image;
  image.exponent(-128).points(1).subheader({}).floats({1.0f});
  return image;
}

TEST(Properties, AFreshDocumentHasTheInitialValuesAndAnAllZeroHeader) {
  SpectrumDocument d;
  EXPECT_EQ(d.xUnit(), EXUNIT_NANOMETRES);
  EXPECT_EQ(d.yUnit(), EYUNIT_COUNTS);
  EXPECT_EQ(d.dataType(), EDATA_RAMAN);
  EXPECT_EQ(d.sizeOfLogData(), 0);
  EXPECT_EQ(d.logText(), "");
  EXPECT_EQ(d.date(), "0/0/0");
  EXPECT_EQ(d.time(), "0:00");
  EXPECT_EQ(d.comments(), "");
  EXPECT_EQ(d.instrument(), "");
  EXPECT_EQ(d.method(), "");
  // The title disagrees with the nanometres reported above, because the initial units are not
  // encoded in the header, where both codes are still 0.
  EXPECT_EQ(d.xAxisTitle(), "X Axis / Arbitrary Units");     // fxtype 0
  EXPECT_EQ(d.yAxisTitle(), "Intensity / Arbitrary Units");  // fytype 0
  for (uint8_t b : d.content().header) EXPECT_EQ(b, 0);
}

// ---- Date and time

TEST(Properties, DateIsDayMonthYearAndTimeHasATwoDigitMinute) {
  struct Case {
    uint32_t year, month, day, hour, minute;
    const char* date;
    const char* time;
  };
  // The row 4095, 15, 31, 31, 63 has the largest value each field can hold: 12, 4, 5, 5 and 6
  // bits, 32 in all. Nothing is checked against the calendar, so month 15 and hour 31 are printed
  // as they are, and year 117 is not taken as an offset from 1900.
  const Case cases[] = {
      {2018, 6, 18, 9, 5, "18/6/2018", "9:05"},
      {2018, 12, 1, 12, 30, "1/12/2018", "12:30"},
      {0, 0, 0, 0, 0, "0/0/0", "0:00"},
      {117, 4, 10, 23, 59, "10/4/117", "23:59"},
      {4095, 15, 31, 31, 63, "31/15/4095", "31:63"},
      {1999, 1, 2, 0, 10, "2/1/1999", "0:10"},
  };
  for (const Case& k : cases) {
    const uint32_t packed = spc::packDate(k.year, k.month, k.day, k.hour, k.minute);
    EXPECT_EQ(dateText(packed), k.date);
    EXPECT_EQ(timeText(packed), k.time);
    test::SpcImage image = singleFloat();
    // Years from 2048 on set the top bit, so the packed value turns negative in the signed field;
    // the bits stay the same.
    image.i32(h::kFdate, static_cast<int32_t>(packed));
    const SpectrumDocument d = withHeader(image);
    EXPECT_EQ(d.date(), k.date);
    EXPECT_EQ(d.time(), k.time);
  }
}

TEST(Properties, DateAndTimeTextsArePackedAsTheyRead) {
  struct Case {
    const char* date;
    const char* time;
    uint32_t packed;
  };
  // Blanks and a plus sign before a number are accepted, but a blank after it ends the reading: "1
  // /2/2000" gives day 1 and no month or year. A number too large for 32 bits is held at
  // 0x7FFFFFFF, while -1 wraps to 0xFFFFFFFF. Minute 64 needs a seventh bit, which lands in the
  // hour and reads as 1:00.
  const Case cases[] = {
      {"18/6/2018", "9:05", spc::packDate(2018, 6, 18, 9, 5)},
      {"18/6/2018", "12:30", spc::packDate(2018, 6, 18, 12, 30)},
      {" 1/ 2/ 3", " 4: 5", spc::packDate(3, 2, 1, 4, 5)},
      {"+1/+2/2000", "0:00", spc::packDate(2000, 2, 1, 0, 0)},
      // Numbers that are not there count as 0; reading stops at the first that is not one.
      {"", "", 0},
      {"12", "7", spc::packDate(0, 0, 12, 7, 0)},
      {"12/x/2000", "7:", spc::packDate(0, 0, 12, 7, 0)},
      {"a/b/c", "b:c", 0},
      {"1-2-2000", "10.30", spc::packDate(0, 0, 1, 10, 0)},
      {"1 /2/2000", "10 :30", spc::packDate(0, 0, 1, 10, 0)},
      // Parts wider than their fields spill over, in 32-bit arithmetic.
      {"32/1/2000", "0:64", spc::packDate(2000, 1, 32, 1, 0)},
      {"1/1/-1", "0:0", spc::packDate(0xFFFFFFFFu, 1, 1, 0, 0)},
      {"1/1/99999999999", "0:0", spc::packDate(0x7FFFFFFFu, 1, 1, 0, 0)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(packDateTimeText(k.date, k.time), k.packed) << k.date << " " << k.time;
  }
  SpectrumDocument d;
  const double x[] = {1.0}, y[] = {2.0};
  // The time comes before the date in this call; swapped, both would still be parsed, without an
  // error.
  d.setSpectrumData(1, 1, x, y, "12:30", "18/6/2018", 0);
  EXPECT_EQ(d.date(), "18/6/2018");
  EXPECT_EQ(d.time(), "12:30");
  // A later call replaces the stored time, even with a time whose bits are all 0.
  d.setSpectrumData(1, 1, x, y, "0:00", "1/1/2000", 0);
  EXPECT_EQ(d.time(), "0:00");
}

// ---- Text fields

TEST(Properties, TextFieldsReadBackAndLongTextIsCutToTheFieldLessOne) {
  SpectrumDocument d;
  // Eight characters are the most that fit the 9-byte field with its NUL, so this text stays whole
  // and the longer one below is cut to the same result.
  d.setInstrument("ABCDEFGH");
  EXPECT_EQ(d.instrument(), "ABCDEFGH");
  d.setInstrument("ABCDEFGHIJKL");
  EXPECT_EQ(d.instrument(), "ABCDEFGH");
  d.setComments(std::string(300, 'c'));
  EXPECT_EQ(d.comments(), std::string(129, 'c'));
  d.setMethod(std::string(48, 'm'));
  EXPECT_EQ(d.method(), std::string(47, 'm'));
  // Nothing spilled into the neighbouring fields.
  EXPECT_EQ(d.content().header[h::kFsource.offset + 9], 0);   // fpeakpt
  EXPECT_EQ(d.content().header[h::kFcmnt.offset + 130], 0);   // fcatxt
  EXPECT_EQ(d.content().header[h::kFmethod.offset + 48], 0);  // fzinc
  d.setComments("");
  EXPECT_EQ(d.comments(), "");
  // The length is given to get the NUL into the string; what follows it can't be read back.
  d.setMethod(std::string("a\0b", 3));
  EXPECT_EQ(d.method(), "a");
}

TEST(Properties, TextsFromAFileStopAtTheFieldsEnd) {
  test::SpcImage image = singleFloat();
  // The ninth character takes the byte where a NUL could stand, and "NEXT" runs on into the
  // following field. Reading has to stop by width, as there is no NUL to stop it.
  image.text(h::kFsource.offset, "123456789NEXT").text(h::kFcmnt.offset, "comment\xB5");
  image.text(h::kFmethod.offset, std::string(48, 'x'));
  const SpectrumDocument d = withHeader(image);
  EXPECT_EQ(d.instrument(), "123456789");
  EXPECT_EQ(d.comments(), "comment\xB5");
  // All 48 characters come back, one more than setMethod would store, because a file may fill the
  // field without a NUL.
  EXPECT_EQ(d.method(), std::string(48, 'x'));
}

// ---- Units and data type

TEST(Properties, UnitsStoreTheValueAndEncodeTheHeader) {
  SpectrumDocument d;
  d.setXUnit(EXUNIT_WAVENUMBERS);
  EXPECT_EQ(d.xUnit(), EXUNIT_WAVENUMBERS);
  EXPECT_EQ(d.content().header[h::kFxtype], 1);
  EXPECT_EQ(d.xAxisTitle(), "Wavenumbers / cm-1");
  // An unknown unit is kept as it is in the property, but the header needs a valid code and gets
  // 17, the one for pixels. The title follows the header.
  d.setXUnit(42);
  EXPECT_EQ(d.xUnit(), 42);
  EXPECT_EQ(d.content().header[h::kFxtype], 17);
  EXPECT_EQ(d.xAxisTitle(), "Pixel Number");
  d.setYUnit(EYUNIT_TRANSMISSION);
  EXPECT_EQ(d.content().header[h::kFytype], 128);
  // Code 128 has a unit but no label of its own, so the title is the general one.
  EXPECT_EQ(d.yAxisTitle(), "Y Axis / Arbitrary Units");
  d.setYUnit(EYUNIT_ARBITRARY);
  EXPECT_EQ(d.yAxisTitle(), "Intensity / Arbitrary Units");
  // An unknown y unit falls back to code 4, counts, again with the raw value kept in the property.
  d.setYUnit(-5);
  EXPECT_EQ(d.yUnit(), -5);
  EXPECT_EQ(d.content().header[h::kFytype], 4);
  EXPECT_EQ(d.yAxisTitle(), "Intensity / Counts");
  d.setDataType(EDATA_FTIR);
  EXPECT_EQ(d.content().header[h::kFexper], 4);
  d.setDataType(7);
  // Unlike the units, an unknown data type has no fallback code: the property changes, but the
  // header keeps the 4 that was stored for EDATA_FTIR.
  EXPECT_EQ(d.dataType(), 7);
  EXPECT_EQ(d.content().header[h::kFexper], 4);
}

TEST(Properties, UnitTablesAreInversesOfEachOther) {
  // Goes from unit to code and back. The loop relies on the unit constants being consecutive from
  // EXUNIT_PIXEL to EXUNIT_MASS, so a unit added outside these ends would go untested.
  for (int32_t unit = EXUNIT_PIXEL; unit <= EXUNIT_MASS; ++unit)
    EXPECT_EQ(xUnitFromCode(codeFromXUnit(unit)), unit);
  for (int32_t unit = EYUNIT_COUNTS; unit <= EYUNIT_VOLTS; ++unit)
    EXPECT_EQ(yUnitFromCode(codeFromYUnit(unit)), unit);
  // Codes are kept as int because a uint8_t would be printed as a character in the failure
  // message.
  const std::pair<int, int32_t> x[] = {
      {0, EXUNIT_ARBITRARY}, {1, EXUNIT_WAVENUMBERS}, {2, EXUNIT_MICRONS}, {3, EXUNIT_NANOMETRES},
      {9, EXUNIT_MASS},      {13, EXUNIT_RAMANSHIFT}, {14, EXUNIT_EV},     {17, EXUNIT_PIXEL},
      {28, EXUNIT_METRES},   {29, EXUNIT_MILLIMETRES}};
  for (const auto& [code, unit] : x)
    EXPECT_EQ(xUnitFromCode(static_cast<uint8_t>(code)), unit) << code;
  const std::pair<int, int32_t> y[] = {{0, EYUNIT_ARBITRARY},  {1, EYUNIT_INTEFEROGRAM},
                                       {2, EYUNIT_ABSORBANCE}, {5, EYUNIT_VOLTS},
                                       {7, EYUNIT_MILLIAMPS},  {11, EYUNIT_PERCENTAGE},
                                       {12, EYUNIT_MILLIBAR},  {128, EYUNIT_TRANSMISSION}};
  for (const auto& [code, unit] : y)
    EXPECT_EQ(yUnitFromCode(static_cast<uint8_t>(code)), unit) << code;
  // The counter is an int, since a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const bool inX = code <= 3 || code == 9 || code == 13 || code == 14 || code == 17 ||
                     code == 28 || code == 29;
    if (!inX) {
      EXPECT_EQ(xUnitFromCode(static_cast<uint8_t>(code)), EXUNIT_ARBITRARY) << code;
    }
    // Code 4, which stands for counts, is missing here because it gives the same result as the
    // fallback.
    const bool inY = code <= 2 || code == 5 || code == 7 || code == 11 || code == 12 || code == 128;
    if (!inY) {
      EXPECT_EQ(yUnitFromCode(static_cast<uint8_t>(code)), EYUNIT_COUNTS) << code;
    }
  }
  EXPECT_EQ(codeFromDataType(EDATA_GENERAL), 0);
  EXPECT_EQ(codeFromDataType(EDATA_RAMAN), 11);
  EXPECT_EQ(codeFromDataType(EDATA_FTIR), 4);
  EXPECT_EQ(codeFromDataType(EDATA_MASS_SPECTROMETRY), 9);
  // Without a matching code the result is empty, which lets the setter leave the header alone.
  EXPECT_FALSE(codeFromDataType(4).has_value());
}

// ---- Axis titles

TEST(Properties, AxisTitlesFollowTheHeaderCodes) {
  // The labels hold ASCII text only, except the two with a micro sign.
  const std::pair<int, const char*> x[] = {{0, "X Axis / Arbitrary Units"},
                                           {1, "Wavenumbers / cm-1"},
                                           {13, "Raman Shift / cm-1"},
                                           {15, "text labels in fcatxt"},
                                           {30, "Time / Hours"},
                                           {31, "X Axis / Arbitrary Units"},
                                           {100, "X Axis / Arbitrary Units"},
                                           {255, "X Axis / Arbitrary Units"}};
  // Code 30 has the last x label. In the string table, 31 is already the first y label and 100 the
  // module name, so x codes must be checked against their own range before a string is looked up.
  for (const auto& [code, title] : x) {
    test::SpcImage image = singleFloat();
    image.units(static_cast<uint8_t>(code), 0);
    EXPECT_EQ(withHeader(image).xAxisTitle(), title) << code;
    EXPECT_EQ(xAxisTitle(static_cast<uint8_t>(code)), title) << code;
  }
  const std::pair<int, const char*> y[] = {
      {0, "Intensity / Arbitrary Units"}, {3, "Kubelka-Monk"},
      {4, "Intensity / Counts"},          {23, "Complex Intensity"},
      {24, "Y Axis / Arbitrary Units"},   {69, "Y Axis / Arbitrary Units"},
      {128, "Y Axis / Arbitrary Units"},  {255, "Y Axis / Arbitrary Units"}};
  // The y labels start at string 31, so code 23 is string 54, the last one. Code 69 would reach 31
  // + 69 = 100, the module name, if the range were not checked first.
  for (const auto& [code, title] : y) {
    test::SpcImage image = singleFloat();
    image.units(0, static_cast<uint8_t>(code));
    EXPECT_EQ(withHeader(image).yAxisTitle(), title) << code;
    EXPECT_EQ(yAxisTitle(static_cast<uint8_t>(code)), title) << code;
  }
}

TEST(Properties, MicroSignLabelsAreWindows1252Text) {
  // The expected text has the micro sign as the single byte 0xB5; in UTF-8 it would take two bytes
  // and the comparison would fail.
  const std::string micrometres = xAxisTitle(2);
  // Windows loads the label in the process's ANSI code page; it is 1252 wherever this runs.
  EXPECT_EQ(micrometres, "Wavelength / \xB5m");
  EXPECT_EQ(xAxisTitle(24), "Time / \xB5s");
}

}  // namespace
}  // namespace pellix
