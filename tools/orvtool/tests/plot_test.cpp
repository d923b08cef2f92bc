// Plots as they are read: which way X runs, the Y title of an SPC file, the legend, the line
// styles, the ticks and the options that set title, ranges, size and direction. The SVG the
// tool writes is parsed back. (The component is registered for this program by the tests of
// the SPC commands.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "output/axis_direction.h"
#include "support/files.h"
#include "support/spc_files.h"

namespace orvtool::test {
namespace {

// Plots small SPC files made on the spot, reads the SVG back and compares what a viewer would see
// with what is expected. The fixture writes the files, runs the command and hands the SVG text to
// parsePlot(), which picks out ticks, titles, line styles, legend and points by regular
// expression. The parsing leans on class names, attribute order and the order of groups in the
// SVG, so a change to the markup can fail tests here though the picture is the same. Two tests
// work without the fixture: one asks the direction rule directly, one plots sample files where
// they are present.
constexpr int kWavenumbers = 1, kNanometres = 3, kPpm = 10, kRamanShift = 13;
// Pixel positions are written with one decimal.
constexpr double kPixelText = 0.051;

struct Tick {
  double at;  // pixel column of an X tick, row of a Y tick
  // Kept as text, so that tests can tell "1.0" from "1"; it is turned into a number where a value
  // is needed.
  std::string label;
};

// What a plot shows, read back from its SVG.
struct Plot {
  std::string svg;
  std::vector<Tick> xTicks, yTicks;
  std::string xTitle, yTitle;
  std::vector<std::string> titles;       // the title, then the subtitle
  // A solid line has no dash part, so its entry ends in the space after the colour.
  // LinesStayApartPastTwentyColours relies on that.
  std::vector<std::string> seriesStyle;  // "colour dash" of each spectrum, in order
  std::vector<std::string> legend;       // the entries' texts, and their styles
  std::vector<std::string> legendStyle;
  struct {
    double left = 0, top = 0, right = 0, bottom = 0;
  } area;
  // The lines are run together in the order drawn, with no mark where one ends and the next
  // begins.
  std::vector<std::pair<double, double>> points;  // of every line

  // Needs xTicks sorted from left to right, as parsePlot() leaves them. With fewer than two ticks
  // it records a failure and returns false, so front() and back() are not called on an empty list.
  bool xRunsHighToLow() const {
    EXPECT_GE(xTicks.size(), 2u) << svg;
    return xTicks.size() >= 2 && std::stod(xTicks.front().label) > std::stod(xTicks.back().label);
  }
};

// The results point into `text` and do not copy it, so the string must outlive them. Callers pass
// named strings; a temporary would leave the matches dangling.
std::vector<std::smatch> matches(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::smatch> result;
  for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
    result.push_back(*it);
  return result;
}

// A search that finds nothing yields an empty group, so a missing dash gives "#112233 " and a dash
// of "6 3" gives "#112233 6 3".
std::string styleOf(const std::string& attributes) {
  std::smatch colour, dash;
  std::regex_search(attributes, colour, std::regex("stroke=\"(#[0-9A-Fa-f]{6})\""));
  std::regex_search(attributes, dash, std::regex("stroke-dasharray=\"([^\"]*)\""));
  return colour.str(1) + " " + dash.str(1);
}

Plot parsePlot(const std::string& svg) {
  Plot plot;
  plot.svg = svg;
  // Ticks of both axes carry the same class, so they are told apart by place: those written before
  // the Y axis group count as X ticks. The X axis therefore has to come first in the SVG.
  const size_t yAxis = svg.find("class=\"y-axis\"");
  const size_t legend = svg.find("class=\"legend\"");
  for (const auto& m :
       matches(svg, "<text class=\"tick\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>([^<]*)<")) {
    if (static_cast<size_t>(m.position()) < yAxis) {
      plot.xTicks.push_back({std::stod(m.str(1)), m.str(3)});
    } else {
      plot.yTicks.push_back({std::stod(m.str(2)), m.str(3)});
    }
  }
  // Left to right, bottom to top.
  std::sort(plot.xTicks.begin(), plot.xTicks.end(),
            [](const Tick& a, const Tick& b) { return a.at < b.at; });
  // Pixel rows grow downwards, so sorting by falling row puts the lowest tick first.
  std::sort(plot.yTicks.begin(), plot.yTicks.end(),
            [](const Tick& a, const Tick& b) { return a.at > b.at; });
  const auto titles = matches(svg, "class=\"axis-title\"[^>]*>([^<]*)<");
  // The X title is taken to be the first. With any other number of titles both stay empty, so a
  // comparison fails instead of reading the wrong one.
  if (titles.size() == 2) {
    plot.xTitle = titles[0].str(1);
    plot.yTitle = titles[1].str(1);
  }
  // An element with no text would still add an empty string, so an empty list means that no title
  // was written at all. Entities are left escaped, as the quoting case expects.
  for (const auto& m : matches(svg, "<text class=\"(?:title|subtitle)\"[^>]*>([^<]*)<"))
    plot.titles.push_back(m.str(1));
  for (const auto& m : matches(svg, "<g class=\"series\" ([^>]*)>"))
    plot.seriesStyle.push_back(styleOf(m.str(1)));
  // Searching from the legend onwards keeps lines drawn earlier, such as those of the axes, out of
  // its entries. An entry counts only if its line sample is followed directly by its text.
  if (legend != std::string::npos) {
    const std::string part = svg.substr(legend);
    for (const auto& m : matches(part, "<line [^>]*?(stroke=\"#[^/]*)/>\\s*<text [^>]*>([^<]*)<")) {
      plot.legendStyle.push_back(styleOf(m.str(1)));
      plot.legend.push_back(m.str(2));
    }
    // The count of entries left out has no line sample, so it adds to `legend` but not to
    // `legendStyle`, which may be one shorter.
    for (const auto& m : matches(part, "<text class=\"more\"[^>]*>([^<]*)<"))
      plot.legend.push_back(m.str(1));
  }
  const auto area = matches(
      svg,
      "<clipPath id=\"plot-area\"><rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" "
      "height=\"([0-9.]+)\"");
  // Unless exactly one such rectangle is found the area stays all zero, which SizeSetsTheImage
  // notices because right must exceed left.
  if (area.size() == 1) {
    plot.area.left = std::stod(area[0].str(1));
    plot.area.top = std::stod(area[0].str(2));
    plot.area.right = plot.area.left + std::stod(area[0].str(3));
    plot.area.bottom = plot.area.top + std::stod(area[0].str(4));
  }
  // A point list runs to thousands of characters, found without std::regex: its matcher
  // recurses once for each character a repeat takes, and would overflow the stack.
  const std::string polyline = "<polyline points=\"";
  // The loop has no step of its own: the body moves `at` past the opening text, and the next
  // search starts from there. Without that move it would find the same line for ever.
  for (size_t at = svg.find(polyline); at != std::string::npos; at = svg.find(polyline, at)) {
    at += polyline.size();
    const std::string list = svg.substr(at, svg.find('"', at) - at);
    // Here the expression is safe for the stack, since each match covers a single pair of
    // coordinates.
    for (const auto& p : matches(list, "([-0-9.e+]+),([-0-9.e+]+)"))
      plot.points.emplace_back(std::stod(p.str(1)), std::stod(p.str(2)));
  }
  return plot;
}

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> result;
  for (const Tick& tick : ticks) result.push_back(tick.label);
  return result;
}

class Plots : public ::testing::Test {
 protected:
  // `count` spectra of 5 points from 100 to 500, Y = i + k.
  std::string spcFile(int count = 1, uint8_t fxtype = kRamanShift, uint8_t fytype = 4) {
    SpcRecipe recipe;
    recipe.fxtype = fxtype;
    recipe.fytype = fytype;
    // The index sets both the first Y and the z value: spectrum 2 runs from Y 2 to 6 and is
    // labelled "spectrum 2 (z = 2)".
    for (int i = 0; i < count; ++i)
      recipe.spectra.push_back(
          evenSpectrum(5, 100, 500, static_cast<float>(i), static_cast<float>(i)));
    // The counter gives each file a name of its own, so that a test can hold several at once;
    // fileOf() shares it.
    const std::string path = folder.path("s" + std::to_string(files++) + ".spc");
    writeBytes(path, spcImage(recipe));
    return path;
  }
  std::string fileOf(const SpcSpectrum& spectrum) {
    SpcRecipe recipe;
    recipe.spectra = {spectrum};
    const std::string path = folder.path("s" + std::to_string(files++) + ".spc");
    writeBytes(path, spcImage(recipe));
    return path;
  }
  Plot plot(const std::string& file, std::vector<std::string> options = {}) {
    const std::string svg = folder.path("plot.svg");
    // Without this, a run that failed to write would leave the previous plot to be parsed as its
    // result. A missing file is parsed as empty text instead.
    std::filesystem::remove(svg);
    std::vector<std::string> arguments = {"plot", file, svg};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolResult result = runTool(arguments);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a Plot.
    EXPECT_EQ(result.status, 0) << result.err;
    return parsePlot(std::filesystem::exists(svg) ? readText(svg) : "");
  }
  TempFolder folder;
  int files = 0;
};

TEST(AxisDirection, WavenumbersAndPpmRunHighToLow) {
  // The unit alone does not decide: "cm-1" by itself runs low to high, and so does a Raman shift
  // in the same unit. Letter case and a trailing space make no difference.
  const std::pair<const char*, bool> cases[] = {
      {"Wavenumbers / cm-1", true},
      {"Wavenumber / 1/cm", true},
      {"Wavenumber / cm^-1", true},
      {"Wavenumber / cm\u207B\u00B9", true},
      {"Amount / ppm", true},
      {"Chemical shift / PPM ", true},
      {"Raman Shift / cm-1", false},
      {"raman shift / 1/cm", false},
      {"Wavelength / nm", false},
      {"Time / s", false},
      {"cm-1", false},
      {"Pixel Number", false},
      {"", false},
  };
  for (const auto& [title, highToLow] : cases) EXPECT_EQ(readsHighToLow(title), highToLow) << title;
}

TEST_F(Plots, XRunsAsItsUnitIsReadUnlessTold) {
  struct Case {
    const char* name;
    uint8_t fxtype;
    std::vector<std::string> options;
    bool highToLow;
  };
  // The options win over the unit in both directions, and a range given as low,high narrows the
  // axis without turning it round.
  const Case cases[] = {
      {"wavenumbers", kWavenumbers, {}, true},
      {"ppm", kPpm, {}, true},
      {"Raman shift", kRamanShift, {}, false},
      {"nanometres", kNanometres, {}, false},
      {"wavenumbers told not to", kWavenumbers, {"--no-x-reverse"}, false},
      {"nanometres told to", kNanometres, {"--x-reverse"}, true},
      {"reversed within a range", kWavenumbers, {"--x-range", "150,450"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plot p = plot(spcFile(1, c.fxtype), c.options);
    EXPECT_EQ(p.xRunsHighToLow(), c.highToLow) << p.svg;
    // Tick labels follow their positions: left to right, in the direction of the axis.
    for (size_t i = 1; i < p.xTicks.size(); ++i) {
      EXPECT_LT(p.xTicks[i - 1].at, p.xTicks[i].at);
      EXPECT_EQ(std::stod(p.xTicks[i - 1].label) > std::stod(p.xTicks[i].label), c.highToLow);
    }
    // The line runs the same way: its first point (X 100) on the right when reversed.
    ASSERT_GE(p.points.size(), 2u);
    // In the case with a range the line is cut to 150 and 450, so its ends are no longer the
    // file's first and last points, but their order still tells the direction.
    EXPECT_EQ(p.points.front().first > p.points.back().first, c.highToLow);
  }
}

TEST_F(Plots, AContainerOfWavenumbersRunsHighToLow) {
  const std::string container = folder.path("ir.orv");
  // The direction has to survive the import: the container must carry enough about X for the plot
  // to treat it like the SPC file.
  ASSERT_EQ(runTool({"import", container, spcFile(2, kWavenumbers)}).status, 0);
  EXPECT_TRUE(plot(container).xRunsHighToLow());
  EXPECT_FALSE(plot(container, {"--no-x-reverse"}).xRunsHighToLow());
}

// The component titles the Y types from 128 on with its generic title; the plot names them.
TEST_F(Plots, TheYTitleNamesTheYType) {
  // 132 and 200 have no name of their own and keep the generic title, so the plot must not take
  // every type from 128 on as a named one.
  const std::pair<uint8_t, const char*> cases[] = {
      {128, "Transmission"},
      {129, "Reflectance"},
      {131, "Emission"},
      {2, "Absorbance"},
      {4, "Intensity / Counts"},
      {0, "Intensity / Arbitrary Units"},
      {132, "Y Axis / Arbitrary Units"},
      {200, "Y Axis / Arbitrary Units"},
  };
  for (const auto& [fytype, title] : cases)
    EXPECT_EQ(plot(spcFile(1, kWavenumbers, fytype)).yTitle, title) << int(fytype);
}

TEST_F(Plots, OneSpectrumHasNoLegendAndTheTitleSaysWhichItIs) {
  struct Case {
    const char* name;
    int spectra;
    std::vector<std::string> options;
    std::vector<std::string> titles;
    std::vector<std::string> legend;
  };
  const std::string many = spcFile(3), one = spcFile(1);
  const std::string manyName = std::filesystem::path(many).filename().string();
  const std::string oneName = std::filesystem::path(one).filename().string();
  // A subtitle appears when one spectrum is picked out of several, and --title replaces it along
  // with the file name. The legend follows the order of the --subfile options, not that of the
  // file.
  const Case cases[] = {
      {"a file of one spectrum", 1, {}, {oneName}, {}},
      {"one of several", 3, {"--subfile", "2"}, {manyName, "spectrum 2 (z = 2)"}, {}},
      {"one of several, titled", 3, {"--subfile", "2", "--title", "Run 7"}, {"Run 7"}, {}},
      {"two of several",
       3,
       {"--subfile", "2", "--subfile", "0"},
       {manyName},
       {"spectrum 2 (z = 2)", "spectrum 0 (z = 0)"}},
      {"untitled",
       3,
       {"--title", ""},
       {},
       {"spectrum 0 (z = 0)", "spectrum 1 (z = 1)", "spectrum 2 (z = 2)"}},
      {"a title to quote", 1, {"--title", "A & <B>"}, {"A &amp; &lt;B&gt;"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `spectra` only chooses which file is plotted; how many lines are drawn depends on the
    // options.
    const Plot p = plot(c.spectra == 1 ? one : many, c.options);
    EXPECT_EQ(p.titles, c.titles);
    EXPECT_EQ(p.legend, c.legend);
    // Looks for the legend group itself, so an empty group left in the SVG would fail too.
    EXPECT_EQ(p.svg.find("class=\"legend\"") != std::string::npos, !c.legend.empty());
  }
}

// Twenty spectra take twenty colours, solid; from the 21st the colours come round again, dashed,
// so that no two lines look alike. The legend shows each line as drawn, and counts those it has
// no room for.
TEST_F(Plots, LinesStayApartPastTwentyColours) {
  std::vector<std::string> options;
  for (int i = 0; i < 45; ++i) {
    options.push_back("--subfile");
    options.push_back(std::to_string(i));
  }
  const Plot p = plot(spcFile(45), options);
  ASSERT_EQ(p.seriesStyle.size(), 45u);
  std::set<std::string> colours, styles;
  for (size_t i = 0; i < p.seriesStyle.size(); ++i) {
    const std::string& style = p.seriesStyle[i];
    const std::string colour = style.substr(0, style.find(' '));
    const bool solid = style.back() == ' ';
    if (i < 20) {
      EXPECT_TRUE(solid) << i << ": " << style;
      EXPECT_TRUE(colours.insert(colour).second) << i << ": " << colour << " again";
    } else {
      EXPECT_FALSE(solid) << i;
      EXPECT_EQ(colour, p.seriesStyle[i % 20].substr(0, 7)) << i;
    }
    EXPECT_TRUE(styles.insert(style).second) << i << ": " << style << " again";
    EXPECT_NE(colour, "#FFFFFF");
  }
  // 440 pixels hold 24 rows: 23 entries, then the count of the rest.
  ASSERT_EQ(p.legend.size(), 24u);
  EXPECT_EQ(p.legend[22], "spectrum 22 (z = 22)");
  // 45 spectra less the 23 listed leaves 22.
  EXPECT_EQ(p.legend[23], "\u2026 and 22 more");
  for (size_t i = 0; i < p.legendStyle.size(); ++i) EXPECT_EQ(p.legendStyle[i], p.seriesStyle[i]);
}

TEST_F(Plots, RangesSetTheAxesAndTheLinesStayInside) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    double xLow, xHigh;  // the ends of the X axis
    // Compared as text, so the tick step and the number of decimals are checked as well: a Y range
    // of 2.5 to 3.25 gives 2.6 to 3.2 in steps of 0.2, with no tick at either end.
    std::vector<std::string> xTicks, yTicks;
  };
  // One spectrum: X 100 to 500, Y 0 to 4.
  const Case cases[] = {
      {"the values'",
       {},
       100,
       500,
       {"100", "150", "200", "250", "300", "350", "400", "450", "500"},
       {"0", "1", "2", "3", "4"}},
      // Y of the line between 150 and 280, from 0.5 to 1.8.
      {"X given",
       {"--x-range", "150,280"},
       150,
       280,
       {"160", "180", "200", "220", "240", "260", "280"},
       {"0.5", "1.0", "1.5", "2.0"}},
      {"both given",
       {"--x-range=-1000,1000", "--y-range", "2.5,3.25"},
       -1000,
       1000,
       {"-1000", "-750", "-500", "-250", "0", "250", "500", "750", "1000"},
       {"2.6", "2.8", "3.0", "3.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plot p = plot(spcFile(1, kRamanShift), c.options);
    EXPECT_EQ(labels(p.xTicks), c.xTicks);
    EXPECT_EQ(labels(p.yTicks), c.yTicks);
    for (const Tick& tick : p.xTicks) {
      // The share of the axis to the left of the tick: 200 on an axis from 150 to 280 lies at
      // 50/130, about 0.385 of the width. This holds because a Raman shift runs low to high; a
      // reversed axis would need the share taken from the right.
      const double at = (std::stod(tick.label) - c.xLow) / (c.xHigh - c.xLow);
      EXPECT_NEAR(tick.at, p.area.left + at * (p.area.right - p.area.left), kPixelText) << tick.label;
    }
    ASSERT_FALSE(p.points.empty());
    for (const auto& [x, y] : p.points) {
      EXPECT_TRUE(x >= p.area.left - kPixelText && x <= p.area.right + kPixelText) << x;
      EXPECT_TRUE(y >= p.area.top - kPixelText && y <= p.area.bottom + kPixelText) << y;
    }
  }
}

// A value far outside the Y range is cut at the edge of the plot area, the part of its line
// inside kept at its slope (a coordinate once overflowed the text it was written into).
TEST_F(Plots, AValueFarOutsideTheRangeIsCutAtTheEdge) {
  const Plot p = plot(fileOf(SpcSpectrum{{0, 1, 2}, {0, 1e30f, 1}, 0}),
                      {"--y-range", "0,1", "--x-range", "0,2"});
  // Two segments, each cut on its own, give two points apiece. The test stops here on any other
  // count, as the checks below index all four.
  ASSERT_EQ(p.points.size(), 4u) << p.svg;
  // From (0, 0) up at a slope of 1e30 to the top edge, and back in from the top at X 2.
  EXPECT_NEAR(p.points[0].first, p.area.left, kPixelText);
  EXPECT_NEAR(p.points[0].second, p.area.bottom, kPixelText);
  EXPECT_NEAR(p.points[1].first, p.area.left, kPixelText);
  EXPECT_NEAR(p.points[1].second, p.area.top, kPixelText);
  // The second segment comes down to Y 1, the top edge, only at X 2, so its two points fall on the
  // same corner.
  EXPECT_NEAR(p.points[2].first, p.area.right, kPixelText);
  EXPECT_NEAR(p.points[2].second, p.area.top, kPixelText);
  EXPECT_NEAR(p.points[3].first, p.area.right, kPixelText);
  EXPECT_NEAR(p.points[3].second, p.area.top, kPixelText);
}

TEST_F(Plots, SizeSetsTheImage) {
  for (const auto& [size, width, height] :
       {std::tuple{"1200x800", 1200, 800}, std::tuple{"200X200", 200, 200},
        std::tuple{"20000x300", 20000, 300}}) {
    // Two spectra bring in a legend, so the plot area has to keep some room beside it even at 200
    // by 200, the smallest size allowed.
    const Plot p = plot(spcFile(2), {"--size", size});
    const std::string expected = "width=\"" + std::to_string(width) + "\" height=\"" +
                                 std::to_string(height) + "\" viewBox=\"0 0 " +
                                 std::to_string(width) + " " + std::to_string(height) + "\"";
    EXPECT_NE(p.svg.find(expected), std::string::npos) << size;
    EXPECT_GT(p.area.right, p.area.left) << size;
    EXPECT_LE(p.area.right, width) << size;
    EXPECT_GT(p.area.bottom, p.area.top) << size;
    EXPECT_LE(p.area.bottom, height) << size;
  }
}

TEST_F(Plots, RefusesBadOptionsBeforeReadingTheFile) {
  // Messages are compared from their start, so some are given only in part. The sizes 199 and
  // 20001 lie just outside the limits, and 99999999999 does not fit in 32 bits yet must be
  // reported as out of range. "nan" and "inf" are refused as not being numbers, before LOW and
  // HIGH are compared.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--x-range", "5,1"}, "--x-range 5,1: LOW must be below HIGH"},
      {{"--y-range", "2,2"}, "--y-range 2,2: LOW must be below HIGH"},
      {{"--x-range", "400"}, "--x-range 400: not LOW,HIGH (two numbers, as in 400,4000)"},
      {{"--x-range", "1,2,3"}, "--x-range 1,2,3: not LOW,HIGH"},
      {{"--y-range", "a,b"}, "--y-range a,b: not LOW,HIGH"},
      {{"--y-range", "nan,1"}, "--y-range nan,1: not LOW,HIGH"},
      {{"--x-range", "1,inf"}, "--x-range 1,inf: not LOW,HIGH"},
      {{"--size", "199x500"}, "--size 199x500: each side must be 200 to 20000 pixels"},
      {{"--size", "900x20001"}, "--size 900x20001: each side must be 200 to 20000 pixels"},
      {{"--size", "99999999999x500"}, "--size 99999999999x500: each side must be 200 to 20000"},
      {{"--size", "-900x500"}, "--size -900x500: each side must be 200 to 20000"},
      {{"--size", "900"}, "--size 900: not WIDTHxHEIGHT (pixels, as in 1200x800)"},
      {{"--size", "900x"}, "--size 900x: not WIDTHxHEIGHT"},
      {{"--size", "9.5x500"}, "--size 9.5x500: not WIDTHxHEIGHT"},
      {{"--x-reverse", "--no-x-reverse"}, "--x-reverse excludes --no-x-reverse"},
  };
  const std::string svg = folder.path("bad.svg");
  for (const auto& [options, message] : cases) {
    // The input is never created, so getting the message about the option, and not one about the
    // file, shows that options are checked first.
    std::vector<std::string> arguments = {"plot", folder.path("missing.spc"), svg};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.status, 2) << message;
    EXPECT_EQ(result.err.rfind(std::string("orvtool: ") + message, 0), 0u) << result.err;
    EXPECT_FALSE(std::filesystem::exists(svg));
  }
}

TEST(PlotSamples, ReadAsTheirKindIsRead) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  struct Case {
    const char* file;
    bool highToLow;
    const char* yTitle;
  };
  const Case cases[] = {
      {"Ft-ir.spc", true, "Transmission"},
      {"BENZENE.SPC", true, "Absorbance"},
      {"NMR_SPC.SPC", true, "Intensity / Arbitrary Units"},
      {"RAMAN.SPC", false, "Intensity / Arbitrary Units"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // One output path serves all samples: plot may replace an SVG file without --force. The ASSERT
    // on each run ends the test before an old plot could be read for a sample that failed.
    const std::string svg = folder.path("sample.svg");
    ASSERT_EQ(runTool({"plot", samplePath(c.file), svg}).status, 0);
    const Plot p = parsePlot(readText(svg));
    EXPECT_EQ(p.xRunsHighToLow(), c.highToLow);
    EXPECT_EQ(p.yTitle, c.yTitle);
    EXPECT_EQ(p.svg.find("class=\"legend\""), std::string::npos);
  }
}

}  // namespace
}  // namespace orvtool::test
