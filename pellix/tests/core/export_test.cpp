// Text export and the clipboard through the document: "%lg" numbers, the files byte for
// byte, the clipboard's text, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "export/number_text.h"
#include "spc/spc_layout.h"
#include "support/clipboard.h"
#include "support/expect_failure.h"
#include "support/output_files.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;

// formatNumber returns the number of characters written, and the string is built from that count,
// so no terminator is relied on.
std::string numberText(double value) {
  char text[text_export::kNumberCapacity];
  return std::string(text, text_export::formatNumber(value, text));
}

// The reference for the comparison. Six digits, a sign, a point and an exponent stay far below 64
// characters, even for the smallest and largest doubles.
std::string printfText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%lg", value);
  return text;
}

// Read as raw bytes, so that carriage returns reach the comparison untranslated.
std::string fileText(const std::string& path) {
  const std::vector<uint8_t> bytes = test_support::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(NumberText, IsWhatPrintfLgWrites) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.5,
                                100000.0,
                                999999.0,
                                1e6,
                                1e-4,
                                1e-5,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                12345.678,
                                0.000123456789};
  // Around every power of ten: values that round up to a new digit (999999.5, 9.999995e-7)
  // and those just below.
  for (int exponent = -310; exponent <= 308; ++exponent) {
    // The ends of the range are meant to leave the normal doubles: near -310 the values are
    // subnormal, and at 308 mantissas such as 9.999995 overflow to infinity. Both texts come from
    // the same double, so the comparison still holds.
    const double power = std::pow(10.0, exponent);
    for (const double mantissa :
         {1.0, 9.999995, 9.9999949, 9.99999500001, 1.000005, 1.0000049, 5.5, 2.5}) {
      values.push_back(mantissa * power);
      values.push_back(-mantissa * power);
    }
  }
  // And doubles of every kind from their bits.
  uint64_t seed = 88172645463325252u;
  const auto next = [&seed] {  // xorshift64
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = next();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // NaNs are left out: C lets each implementation choose how their sign and payload are spelled.
    if (!std::isnan(value)) values.push_back(value);
  }
  // Floats, as most files hold their values.
  for (int i = 0; i < 20000; ++i) {
    float single;
    const auto bits = static_cast<uint32_t>(next());
    std::memcpy(&single, &bits, sizeof single);
    if (!std::isnan(single)) values.push_back(single);
  }
  // Halfway between two six-digit texts, and the doubles either side: exact ties (integers
  // of seven digits ending in 5) and the nearest doubles to ties that are not exact.
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = next();
    // The remainder is taken first and then multiplied, so the ties run from 1000005 to 9999995.
    // The first lies exactly between 1e+06 and 1.00001e+06, where only the rule for ties decides.
    const double tie = static_cast<double>(1000000 + bits % 900000 * 10 + 5);
    // Scales by a power from 10^-20 to 10^19, taken from the high bits of the same random number.
    // Most products cannot be held exactly, so they fall just beside the decimal tie and must
    // round by their true value.
    const double scaled = tie * std::pow(10.0, static_cast<int>(bits >> 40) % 40 - 20);
    for (const double value : {tie, scaled}) {
      values.push_back(value);
      values.push_back(std::nextafter(value, 0.0));
      values.push_back(std::nextafter(value, 1e300));
    }
  }
  // Stops at the first mismatch: with well over 100,000 values, one wrong rule could otherwise
  // fill the log.
  for (const double value : values) ASSERT_EQ(numberText(value), printfText(value)) << value;
}

// Expected texts written out, so this test does not lean on the library's printf. 999999.5 rounds
// to 1000000, which needs a seventh digit and so turns to 1e+06, while 123456 just fits. On the
// small side 1e-5 is already written with an exponent. Trailing zeros are dropped.
TEST(NumberText, RoundsToSixSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12345.678, "12345.7"}, {0.000123456789, "0.000123457"},
      {999999.5, "1e+06"},    {123456, "123456"},
      {1e-5, "1e-05"},        {-2.5e-300, "-2.5e-300"},
      {0.125, "0.125"},       {-0.0, "-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

class ExportTest : public ::testing::Test {
 protected:
  // Two spectra of three points: X 1, 2, 3; Y (0.5, 0.25, 0.125) and (10, 20, 30).
  void setTwoSpectra() {
    // The first call announces two spectra but hands over the Y values of the first alone;
    // addSpectrum then supplies those at index 1, on the same X array.
    const double x[] = {1, 2, 3}, first[] = {0.5, 0.25, 0.125}, second[] = {10, 20, 30};
    document.setSpectrumData(2, 3, x, first, "", "", 0);
    document.addSpectrum(1, 3, second, 0);
  }
  // A file with an X array per spectrum.
  void openXPerSpectrum() {
    test::SpcImage image;
    image.flags(spc::kTxvals | spc::kTxyxys)
        .exponent(-128)
        .subheader({.exponent = -128, .points = 2});
    // The one spectrum has two points: its own X values 1 and 2 come first, then its Y values 3
    // and 4.
    image.floats({1.0f, 2.0f}).floats({3.0f, 4.0f});
    document.openFile(folder.write("xy.spc", image.bytes()));
  }

  // Declared before the document, so the folder is removed only after the document has gone.
  test_support::TempFolder folder;
  SpectrumDocument document;
};

TEST_F(ExportTest, ExportsAreTabSeparatedLinesEndedByCrLf) {
  setTwoSpectra();
  const std::string all = folder.path("all.txt"), single = folder.path("single.txt");
  document.exportToAscii(all);
  document.exportSingleSpectrumToAscii(single, 1);
  // One line per point: X, then the Y of each spectrum in order. The export of a single spectrum
  // has only its own Y, and index 1 is the second one.
  EXPECT_EQ(fileText(all), "1\t0.5\t10\r\n2\t0.25\t20\r\n3\t0.125\t30\r\n");
  EXPECT_EQ(fileText(single), "1\t10\r\n2\t20\r\n3\t30\r\n");
  // An existing file is replaced whole.
  const double x[] = {12345.678}, y[] = {0.000123456789};
  // Leaves a document of one point, whose export is shorter than the text already in all.txt. If
  // the old file were overwritten without being cut, its tail would show.
  document.setSpectrumData(1, 1, x, y, "", "", 0);
  document.exportToAscii(all);
  EXPECT_EQ(fileText(all), "12345.7\t0.000123457\r\n");
}

TEST_F(ExportTest, RefusalsOfTheExports) {
  const std::string path = folder.path("out.txt");
  SpectrumDocument empty;
  EXPECT_TRUE(failsWith([&] { empty.exportToAscii(path); }, message::kArraysCannotBeFound));
  EXPECT_TRUE(failsWith([&] { empty.exportSingleSpectrumToAscii(path, 0); },
                        message::kArraysCannotBeFound));
  setTwoSpectra();
  // With two spectra the valid indices are 0 and 1, so these are the nearest values outside.
  for (const int32_t spectrum : {-1, 2}) {
    EXPECT_TRUE(failsWith([&] { document.exportSingleSpectrumToAscii(path, spectrum); },
                          message::kSpectrumParameterRange))
        << spectrum;
  }
  // The refusals so far must come before the output is opened: not even an empty file may be left.
  // Those below have data and a valid index, and fail on the path itself.
  EXPECT_TRUE(folder.names().empty());
  const std::string missing = folder.path("no folder/out.txt");
  EXPECT_TRUE(failsWith([&] { document.exportToAscii(missing); }, message::kUnableToOpenFile));
  EXPECT_TRUE(failsWith([&] { document.exportSingleSpectrumToAscii(missing, 0); },
                        message::kUnableToOpenFile));
  EXPECT_TRUE(failsWith([&] { document.exportToAscii(""); }, message::kUnableToOpenFile));
}

// Layout 103: the export file is made (an old one emptied) and left empty.
TEST_F(ExportTest, AnXArrayPerSpectrumIsNotExported) {
  openXPerSpectrum();
  // Old content is put there first, so that a size of 0 afterwards proves the file was emptied.
  // Here the output is opened before the layout is refused, unlike the refusals for missing data
  // or a wrong index.
  const std::string all = folder.write("all.txt", {'o', 'l', 'd'});
  const std::string single = folder.path("single.txt");
  EXPECT_TRUE(failsWith([&] { document.exportToAscii(all); }, message::kExportNotSupported));
  EXPECT_TRUE(failsWith([&] { document.exportSingleSpectrumToAscii(single, 0); },
                        message::kExportNotSupported));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"all.txt", "single.txt", "xy.spc"}));
  EXPECT_EQ(test_support::readBytes(all).size(), 0u);
  EXPECT_EQ(test_support::readBytes(single).size(), 0u);
}

TEST_F(ExportTest, AFailingWriteIsReported) {
  SpectrumDocument d(test::faultyOutput(std::make_shared<int64_t>(70000)));
  // Each line is 0.333333 twice, with a tab and CR LF: 19 bytes, or 380,000 for all 20,000 lines.
  // That is far above the 70,000 given to faultyOutput, so the export cannot finish. The failure
  // is reported with the same message as a file that cannot be opened.
  const std::vector<double> values(20000, 1.0 / 3.0);
  d.setSpectrumData(1, 20000, values.data(), values.data(), "", "", 0);
  EXPECT_TRUE(
      failsWith([&] { d.exportToAscii(folder.path("full.txt")); }, message::kUnableToOpenFile));
}

TEST_F(ExportTest, ClipboardTextHasLfLines) {
  setTwoSpectra();
  // Emptied first, so that the text found afterwards can only be this copy's. Its lines end in LF
  // alone, where the exported files have CR LF.
  test::emptyClipboard();
  document.copyToClipboard(1);
  EXPECT_EQ(test::clipboardText(), "1\t10\n2\t20\n3\t30\n");
}

// Far beyond 65,535 characters, the text is copied whole.
TEST_F(ExportTest, ALargeClipboardTextIsCopiedWhole) {
  std::vector<double> x, y;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    x.push_back(1000.0 + i / 7.0);
    y.push_back(-1e-7 * i);
    char line[64];
    // The expected text is built with printf's own format, independently of the code under test.
    std::snprintf(line, sizeof line, "%lg\t%lg\n", x.back(), y.back());
    expected += line;
  }
  document.setSpectrumData(1, 20000, x.data(), y.data(), "", "", 0);
  document.copyToClipboard(0);
  const std::optional<std::string> text = test::clipboardText();
  ASSERT_TRUE(text);
  EXPECT_GT(text->size(), 200000u);
  // Compared as a plain truth value, so a mismatch does not print two texts of more than 200,000
  // characters.
  EXPECT_TRUE(*text == expected);
}

TEST_F(ExportTest, RefusedCopiesLeaveTheClipboardAlone) {
  // The clipboard starts empty and is read only at the end, so a text left by any of the refusals
  // would be noticed.
  test::emptyClipboard();
  SpectrumDocument empty;
  // Copying has message constants of its own: this one differs from the exports'
  // kArraysCannotBeFound in the capital N, and the index has another message as well. They are not
  // interchangeable.
  EXPECT_TRUE(failsWith([&] { empty.copyToClipboard(0); }, message::kArraysCanNotBeFound));
  setTwoSpectra();
  for (const int32_t spectrum : {-1, 2}) {
    EXPECT_TRUE(
        failsWith([&] { document.copyToClipboard(spectrum); }, message::kSpectrumIndexRange))
        << spectrum;
  }
  // Replaces the document's data. Index 0 is valid in it, so the refusal is about the layout and
  // not the index.
  openXPerSpectrum();
  EXPECT_TRUE(failsWith([&] { document.copyToClipboard(0); }, message::kCopyNotSupported));
  EXPECT_EQ(test::clipboardText(), std::nullopt);
}

// A clipboard that another program holds open is no failure: nothing is copied.
TEST_F(ExportTest, ABusyClipboardIsNoFailure) {
  setTwoSpectra();
  test::emptyClipboard();
  {
    test::ClipboardHolder holder;
    // Without the hold the copy would simply succeed and the test would show nothing about a busy
    // clipboard, so it stops here.
    ASSERT_TRUE(holder.holds());
    // Must return without throwing. The holder lets go at the end of the scope, before the
    // clipboard is read to see that nothing arrived.
    document.copyToClipboard(0);
  }
  EXPECT_EQ(test::clipboardText(), std::nullopt);
}

}  // namespace
}  // namespace pellix
