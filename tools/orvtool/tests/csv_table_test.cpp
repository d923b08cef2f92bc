// The CSV table export writes: the text of each number, and the bytes of whole tables, which
// must stay those the writer gave when it inserted every cell into the stream on its own.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/csv_table.h"
#include "output/markup.h"
#include "text/numbers.h"

namespace orvtool {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberText, IsTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  // The shorter of plain and exponent notation is expected: 100 stays "100", while 1e16 becomes
  // "1e+16" instead of 17 digits. Exponents have at least two digits, hence "1e-05". Zero keeps
  // its sign and NaN loses it.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {kNaN, "nan"},
      {-kNaN, "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {5e-324, "5e-324"},
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {1e300, "1e+300"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-5, "1e-05"},
      {100, "100"},
      {-123456789, "-123456789"},
      {9007199254740992.0, "9007199254740992"},
      {1e16, "1e+16"},
      {1234.5677, "1234.5677"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::number(c.value), c.text);
    // The value writeNumber returns bounds the text, so the check needs no terminating zero. The
    // buffer has to hold the longest case, "-2.2250738585072014e-308" with its 24 characters.
    char buffer[text::kNumberChars];
    EXPECT_EQ(std::string(buffer, text::writeNumber(buffer, c.value)), c.text);
  }
}

TEST(NumberText, WritesSinglePrecisionValuesAsThemselves) {
  struct Case {
    float value;
    const char* text;
  };
  // These must reach the float overloads: widened to double, 0.1f would read 0.10000000149011612.
  // 16777217 is 2^24 + 1, which a float cannot hold, so the literal itself is already 16777216.
  const Case cases[] = {
      {0.1f, "0.1"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {1e-45f, "1e-45"},
      {FLT_MIN, "1.1754944e-38"},
      {-FLT_MAX, "-3.4028235e+38"},
      {16777217.0f, "16777216"},
      {1234.5677f, "1234.5677"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::number(c.value), c.text);
    char buffer[text::kNumberChars];
    EXPECT_EQ(std::string(buffer, text::writeNumber(buffer, c.value)), c.text);
  }
}

// The table as the writer used to make it, a stream insertion per cell.
std::string perCellCsv(const SeriesSet& set) {
  std::ostringstream out;
  const auto& all = set.series;
  bool commonX = true;
  // X values are compared as numbers, so 0 and -0 count as the same, while an X holding a NaN
  // equals nothing, not even itself, and gives each spectrum its own X column. For an empty set
  // the loop does not run and front() is not called.
  for (const Series& s : all) commonX = commonX && s.x == all.front().x;
  const std::string xTitle = set.xTitle.empty() ? "x" : set.xTitle;
  const std::string yTitle = set.yTitle.empty() ? "y" : set.yTitle;
  auto writeRow = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out << (i > 0 ? "," : "") << cells[i];
    out << "\r\n";
  };
  std::vector<std::string> cells;
  if (commonX) cells.push_back(markup::csv(xTitle));
  size_t rows = 0;
  for (const Series& s : all) {
    if (!commonX) cells.push_back(markup::csv(s.label + ": " + xTitle));
    cells.push_back(markup::csv(s.label + ": " + yTitle));
    // The longest spectrum sets the number of rows; shorter ones are filled up with empty cells.
    rows = std::max(rows, s.y.size());
  }
  writeRow(cells);
  for (size_t row = 0; row < rows; ++row) {
    cells.clear();
    for (size_t i = 0; i < all.size(); ++i) {
      const Series& s = all[i];
      const bool has = row < s.y.size();
      // A common X is written once, from the first spectrum. The test on y guards the access to x
      // as well, so x must have at least as many values as y.
      if (!commonX || i == 0) cells.push_back(has ? text::number(s.x[row]) : "");
      if (!has) {
        // The empty cell keeps the columns of later spectra in place.
        cells.push_back("");
      } else {
        // The cast selects the float overload: 0.1f stored as a double is written as 0.1 again.
        cells.push_back(s.singlePrecision ? text::number(static_cast<float>(s.y[row]))
                                          : text::number(s.y[row]));
      }
    }
    writeRow(cells);
  }
  return out.str();
}

std::string csvOf(const SeriesSet& set) {
  std::ostringstream out;
  writeCsv(out, set);
  return out.str();
}

// Awkward values in double and in single precision, a label that needs quoting, and a
// spectrum that ends early.
SeriesSet awkwardSet(bool commonX) {
  SeriesSet set;
  set.xTitle = "Wavelength / nm";
  set.yTitle = "";
  const std::vector<double> x = {-0.0, 5e-324, 0.1, 1e300, 400, 1e16};
  const std::vector<double> y = {kNaN, -kInf, kInf, -0.0, 2.2250738585072014e-308, 1.0 / 3.0};
  // Float values widened to double, which loses nothing, so the cast back to float when writing
  // restores them exactly.
  const std::vector<double> single = {0.1f, 1e-45f, -FLT_MAX, 16777216.0f, kNaN, -0.0};
  set.series.push_back({"run \"A\", cell 1", x, y, false});
  set.series.push_back({"single", x, single, true});
  // The third spectrum has 2 points with an X of its own. For a common X it must take all 6, so
  // its Y is filled up with 3s, which show in the last four rows of the expected table.
  std::vector<double> shortX(x.begin(), x.begin() + 2);
  if (commonX) shortX = x;
  std::vector<double> shortY = {7, -8.5};
  if (commonX) shortY.resize(x.size(), 3);
  set.series.push_back({"short", shortX, shortY, false});
  return set;
}

TEST(CsvTable, KeepsTheBytesOfAStreamInsertionPerCell) {
  const SeriesSet common = awkwardSet(true);
  EXPECT_EQ(csvOf(common), perCellCsv(common));
  // The literal text catches a mistake that the writer and perCellCsv might share.
  EXPECT_EQ(csvOf(common),
            "Wavelength / nm,\"run \"\"A\"\", cell 1: y\",single: y,short: y\r\n"
            "-0,nan,0.1,7\r\n"
            "5e-324,-inf,1e-45,-8.5\r\n"
            "0.1,inf,-3.4028235e+38,3\r\n"
            "1e+300,-0,16777216,3\r\n"
            "400,2.2250738585072014e-308,nan,3\r\n"
            "1e+16,0.3333333333333333,-0,3\r\n");

  const SeriesSet own = awkwardSet(false);
  EXPECT_EQ(csvOf(own), perCellCsv(own));
  // From the third row on the short spectrum has ended, and its X and Y cells are both empty,
  // hence the two commas at the end.
  EXPECT_EQ(csvOf(own),
            "\"run \"\"A\"\", cell 1: Wavelength / nm\",\"run \"\"A\"\", cell 1: y\","
            "single: Wavelength / nm,single: y,short: Wavelength / nm,short: y\r\n"
            "-0,nan,-0,0.1,-0,7\r\n"
            "5e-324,-inf,5e-324,1e-45,5e-324,-8.5\r\n"
            "0.1,inf,0.1,-3.4028235e+38,,\r\n"
            "1e+300,-0,1e+300,16777216,,\r\n"
            "400,2.2250738585072014e-308,400,nan,,\r\n"
            "1e+16,0.3333333333333333,1e+16,-0,,\r\n");
}

// Values of every bit pattern, in tables many times larger than the writer's buffer, with
// spectra of different lengths: no cell is lost or doubled where one piece ends.
TEST(CsvTable, KeepsTheBytesAcrossManyPieces) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(18);
  const auto values = [&](size_t count, bool single) {
    std::vector<double> v(count);
    for (double& d : v) {
      // A single-precision value uses the low 32 bits of a draw as a float, then widens it as a
      // Series stores it.
      d = single ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(random())))
                 : std::bit_cast<double>(random());
    }
    return v;
  };
  for (const bool commonX : {true, false}) {
    SeriesSet set;
    const std::vector<double> x = values(40000, false);
    for (int s = 0; s < 5; ++s) {
      // The lengths fall by 7919 a spectrum, from 40000 to 8324, so the spectra end at widely
      // spaced rows.
      const size_t points = commonX ? x.size() : x.size() - 7919 * s;
      const std::vector<double> ownX = commonX ? x : values(points, false);
      set.series.push_back({"s" + std::to_string(s), ownX, values(points, s % 2 == 1), s % 2 == 1});
    }
    const std::string csv = csvOf(set);
    // Makes sure the table is larger than 1 MiB, so that the test goes on covering many pieces.
    EXPECT_GT(csv.size(), size_t{1} << 20);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both tables, megabytes of text,
    // as EXPECT_EQ would.
    EXPECT_TRUE(csv == perCellCsv(set)) << (commonX ? "common X" : "an X for each spectrum");
  }
}

}  // namespace
}  // namespace orvtool
