// The commands on SPC files, which the tool reads through the spectrum component: files the
// tests make, import into containers, and the real samples when they are there.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <regex>
#include <set>

#include "support/files.h"
#include "support/process.h"
#include "support/registration.h"
#include "support/spc_files.h"
#include "support/system.h"
#include "support/watchdog.h"
#include "text/unicode.h"

namespace orvtool::test {
namespace {

const auto* const registration = ::testing::AddGlobalTestEnvironment(new ComponentRegistration);

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

class SpcCommands : public ::testing::Test {
 protected:
  // Two spectra of 5 points from 100 to 500; Y from 0 and from 10; Z 0 and 3.
  std::string evenFile(const std::string& name = "even.spc") {
    SpcRecipe recipe;
    recipe.spectra = {evenSpectrum(5, 100, 500, 0, 0), evenSpectrum(5, 100, 500, 10, 3)};
    recipe.comment = "made by the tests";
    writeBytes(folder.path(name), spcImage(recipe));
    return folder.path(name);
  }
  // Two spectra with X arrays of their own.
  std::string xyFile() {
    SpcRecipe recipe;
    recipe.xArrays = true;
    recipe.spectra = {SpcSpectrum{{1, 2, 4}, {5, 6, 7}, 1}, SpcSpectrum{{1, 3, 9}, {8, 9, 10}, 2}};
    writeBytes(folder.path("xy.spc"), spcImage(recipe));
    return folder.path("xy.spc");
  }
  TempFolder folder;
};

TEST_F(SpcCommands, InfoShowsHeaderLayoutTitlesAndSpectra) {
  const ToolResult result = runTool({"info", evenFile()});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* expected : {
           "version           0x4B (new header)",
           "flags             0x04 TMULTI",
           "layout            Y values only, evenly spaced X (101)",
           "exponent          -128 (float values)",
           "spectra           2",
           "X axis            Raman Shift / cm-1 (EXUNIT_RAMANSHIFT)",
           "Y axis            Intensity / Counts (EYUNIT_COUNTS)",
           "date              17/5/2024",
           "time              9:30",
           "comments          made by the tests",
           "  0  5 points, z = 0, X 100 .. 500, Y 0 .. 4\n",
           "  1  5 points, z = 3, X 100 .. 500, Y 10 .. 14\n",
       }) {
    EXPECT_TRUE(has(result.out, expected)) << expected << "\n" << result.out;
  }
}

TEST_F(SpcCommands, DumpShowsPropertiesOrSpectra) {
  const std::string path = evenFile();
  ToolResult result = runTool({"dump", path});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "  Comments: made by the tests\n")) << result.out;
  EXPECT_FALSE(has(result.out, "spectrum 0"));

  result = runTool({"dump", path, "--subfile", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out,
                  "spectrum 1, z = 3 (5 points)\n    Raman Shift / cm-1\tIntensity / Counts\n    "
                  "100\t10\n    200\t11\n"))
      << result.out;

  result = runTool({"dump", path, "--all", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "\"kind\": \"spc\"")) << result.out;
  EXPECT_TRUE(has(result.out, "\"Comments\": \"made by the tests\""));
  EXPECT_TRUE(has(
      result.out,
      "{\"index\": 1, \"z\": 3, \"x\": [100, 200, 300, 400, 500], \"y\": [10, 11, 12, 13, 14]}"))
      << result.out;

  result = runTool({"dump", path, "--subfile", "2"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(has(result.err, "no spectrum 2 (it has 2)")) << result.err;
}

TEST_F(SpcCommands, ExportGivesEachSpectrumItsXWhenTheyDiffer) {
  const std::string csv = folder.path("xy.csv");
  ASSERT_EQ(runTool({"export", xyFile(), csv}).status, 0);
  EXPECT_EQ(readText(csv),
            "spectrum 0 (z = 1): Raman Shift / cm-1,spectrum 0 (z = 1): Intensity / Counts,"
            "spectrum 1 (z = 2): Raman Shift / cm-1,spectrum 1 (z = 2): Intensity / Counts\r\n"
            "1,5,1,8\r\n2,6,3,9\r\n4,7,9,10\r\n");
}

TEST_F(SpcCommands, PlotLabelsTheSpectra) {
  const std::string svg = folder.path("even.svg");
  const ToolResult result = runTool({"plot", evenFile(), svg, "--subfile", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = readText(svg);
  EXPECT_TRUE(has(text, ">Raman Shift / cm-1</text>"));
  EXPECT_TRUE(has(text, ">Intensity / Counts</text>"));
  EXPECT_TRUE(has(text, ">spectrum 1 (z = 3)</text>"));
  EXPECT_FALSE(has(text, ">spectrum 0"));
}

// Plots of files whose values lie at the edges of the doubles end at once, with finite ticks
// labelled apart; points that are not finite numbers are left out, and said so.
TEST_F(SpcCommands, PlotsOfAnyValuesEndWithFiniteTicks) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    SpcSpectrum spectrum;
    std::optional<std::array<double, 2>> xRange;
    const char* err;
  };
  const Case cases[] = {
      {"a subnormal X range", evenSpectrum(5, 0, 1, 0), std::array{5e-324, 1e-323}, ""},
      {"one subnormal X value", evenSpectrum(5, 0, 1, 0), std::array{5e-324, 5e-324}, ""},
      {"an X range wider than the doubles reach", evenSpectrum(2, 0, 1, 0),
       std::array{-1e308, 1e308}, ""},
      {"Y values that are not finite",
       SpcSpectrum{{100, 200, 300, 400, 500}, {1, kNan, kInf, -kInf, 5}, 0}, std::nullopt,
       "plot: 3 points that are not finite numbers left out\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpcRecipe recipe;
    recipe.spectra = {c.spectrum};
    recipe.xRange = c.xRange;
    const std::string spc = folder.path("edge.spc"), svg = folder.path("edge.svg");
    writeBytes(spc, spcImage(recipe));
    ToolResult result;
    withinTime(std::chrono::seconds(20), std::string("a plot of ") + c.name, [&] {
      result = runTool({"plot", spc, svg});
    });
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    const std::string text = readText(svg);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
    EXPECT_FALSE(has(text, "nan") || has(text, "inf")) << text;
    // Each axis has ticks of its own labels.
    const size_t yAxis = text.find("class=\"y-axis\"");
    ASSERT_NE(yAxis, std::string::npos);
    const std::regex tick("class=\"tick\"[^>]*>([^<]+)</text>");
    for (const std::string& axis : {text.substr(0, yAxis), text.substr(yAxis)}) {
      std::vector<std::string> labels;
      for (std::sregex_iterator it(axis.begin(), axis.end(), tick), end; it != end; ++it)
        labels.push_back((*it)[1]);
      EXPECT_GE(labels.size(), 2u);
      EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << axis;
    }
  }
}

TEST_F(SpcCommands, ImportComputesAnEvenlySpacedAxis) {
  const std::string out = folder.path("even.orv");
  ToolResult result = runTool({"import", out, evenFile("a.spc"), evenFile("b.spc")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "wrote " + out +
                            ": 4 spectra from 2 SPC files, 5 points each, X computed from its "
                            "range; tValues: Z (0 .. "
                            "3), subfiles in tValue order\n");
  EXPECT_EQ(runTool({"verify", out}).status, 0);

  result = runTool({"info", out});
  EXPECT_TRUE(has(result.out, "\"Spectrum\": \"Intensity\" [Counts] float")) << result.out;
  EXPECT_TRUE(has(result.out, "axis 1: \"Raman Shift\" [cm-1] computed, 5 points, 100 .. 500"))
      << result.out;
  EXPECT_TRUE(has(result.out, "\"Comments\": 8-bit text")) << result.out;
  EXPECT_TRUE(has(result.out, "tValues           0 .. 3")) << result.out;

  result = runTool({"dump", out});
  // One line per file for a series.
  EXPECT_TRUE(has(result.out, "\"File\": \"a.spc\nb.spc\n\"\n")) << result.out;
  EXPECT_TRUE(has(result.out, "\"Comments\": \"made by the tests\nmade by the tests\n\"\n"));
  EXPECT_TRUE(has(result.out, "\"Date\": \"17/5/2024\n17/5/2024\n\"\n"));
  EXPECT_TRUE(has(result.out, "\"tValue\": \"Z\"\n"));
  result = runTool({"dump", out, "--subfile", "3"});
  EXPECT_TRUE(has(result.out, "subfile 3, t = 3\n")) << result.out;
  EXPECT_TRUE(has(result.out, "    500\t14\n")) << result.out;
  EXPECT_TRUE(has(result.out, "\"File number\": 2\n  \"Spectrum in file\": 1\n")) << result.out;
}

TEST_F(SpcCommands, ImportStoresAnAxisThatIsNotEvenlySpaced) {
  const std::string out = folder.path("xy.orv");
  ToolResult result = runTool({"import", out, xyFile()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "X stored with every spectrum")) << result.out;
  EXPECT_TRUE(has(runTool({"info", out}).out, "axis 1: \"Raman Shift\" [cm-1] double, 3 points"))
      << result.out;
  const std::string csv = folder.path("xy.csv");
  ASSERT_EQ(runTool({"export", out, csv}).status, 0);
  EXPECT_EQ(readText(csv),
            "subfile 0 (t = 1): Raman Shift / cm-1,subfile 0 (t = 1): Intensity / Counts,"
            "subfile 1 (t = 2): Raman Shift / cm-1,subfile 1 (t = 2): Intensity / Counts\r\n"
            "1,5,1,8\r\n2,6,3,9\r\n4,7,9,10\r\n");
}

TEST_F(SpcCommands, ImportRefusesSpectraOfAnotherShapeAndLeavesNoFile) {
  SpcRecipe longer;
  longer.spectra = {evenSpectrum(6, 100, 500, 0)};
  writeBytes(folder.path("six.spc"), spcImage(longer));
  SpcRecipe otherUnits;
  otherUnits.fxtype = 3;
  otherUnits.spectra = {evenSpectrum(5, 100, 500, 0)};
  writeBytes(folder.path("nm.spc"), spcImage(otherUnits));
  writeBytes(folder.path("short.spc"), {0x00, 0x4B, 0x00});
  const std::pair<const char*, const char*> cases[] = {
      {"six.spc", "six.spc: spectrum 0 has 6 points"},
      {"nm.spc", "\"Wavelength / nm\""},
      {"short.spc", "short.spc: truncated SPC file"},
      {"missing.spc", "missing.spc: no such file"},
  };
  const std::string out = folder.path("out.orv");
  for (const auto& [name, message] : cases) {
    const ToolResult result = runTool({"import", out, evenFile(), folder.path(name)});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_TRUE(has(result.err, message)) << result.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
}

// A file name reaches its file as given, or is refused; it is never mapped to a name like it,
// which would be another file. On Windows orvlib takes names in the ANSI code page, and the
// component turns the wide names it is given into it; that code page may lack a character
// the wide command line holds. The tool's own reads and writes take any name.
TEST_F(SpcCommands, ANameIsTakenAsGivenOrRefused) {
  const std::string otherContainer = folder.path("Omega.orv"), otherSpc = evenFile("Omega.spc");
  ASSERT_EQ(runTool({"import", otherContainer, otherSpc}).status, 0);
  const std::vector<uint8_t> untouched = readBytes(otherContainer);
  const std::string omega = "\xCE\xA9";  // U+03A9, Ω
  const std::string container = folder.path(omega + "mega.orv"),
                    spc = folder.path(omega + "mega.spc");
  const bool held = ansiCodePageHolds(container);

  // The built program, given the name on its command line (on Windows a wide one).
  EXPECT_EQ(runProgram(TOOL_PROGRAM, {"import", container, xyFile()}), held ? 0 : 2);
  EXPECT_EQ(readBytes(otherContainer), untouched);
  EXPECT_EQ(std::filesystem::exists(text::filePath(container)), held);

  // In this process, where the messages can be read: they name the files as given.
  writeBytes(container, untouched);
  writeBytes(spc, readBytes(xyFile()));
  struct Case {
    std::vector<std::string> arguments;
    size_t named;         // the argument of the name with Ω
    const char* library;  // the library given that name, which may refuse it
    size_t shown;         // the argument whose name the output shows
  };
  const Case cases[] = {
      {{"info", container}, 1, "orvlib", 1},
      {{"verify", container}, 1, "orvlib", 1},
      {{"import", container, xyFile()}, 1, "orvlib", 1},
      {{"info", spc}, 1, "pellix", 1},
      {{"import", folder.path("x.orv"), spc}, 2, "pellix", 1},
      {{"export", xyFile(), folder.path(omega + ".csv")}, 2, nullptr, 2},
      {{"plot", xyFile(), folder.path(omega + ".svg")}, 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[c.named]);
    const ToolResult result = runTool(c.arguments);
    if (c.library != nullptr && !held) {
      EXPECT_EQ(result.status, 2);
      EXPECT_TRUE(has(result.err, "orvtool: " + c.arguments[c.named] + ": " + c.library +
                                      " takes file names in the ANSI code page ("))
          << result.err;
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(has(result.out, c.arguments[c.shown])) << result.out;
      // What was read is the file named (3 points a spectrum), not the one like it (5).
      if (c.arguments[0] == "info" && c.arguments[1] == spc) {
        EXPECT_TRUE(has(result.out, "  0  3 points")) << result.out;
      }
    }
  }
  EXPECT_EQ(readBytes(otherContainer), untouched);
}

// Files of every layout and of several makers, and five that only share the extension.
TEST(SpcSamples, EveryFileIsReadOrRefusedWithAMessage) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SPC_SAMPLES_DIR)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".spc" && entry.path().extension() != ".SPC") continue;
    const ToolResult result = runTool({"info", path});
    if (result.status == 0) {
      ++read;
      EXPECT_TRUE(has(result.out, "spectra\n  0  ")) << path << "\n" << result.out;
    } else {
      EXPECT_EQ(result.status, 2) << path;
      EXPECT_EQ(result.err.rfind("orvtool: " + path + ": ", 0), 0u) << result.err;
    }
  }
  EXPECT_GT(read, 150);
  for (const char* other : {"92AV3C.spc", "647_leo_edax_test.spc", "UV-2600_labeled_DNA.spc"}) {
    EXPECT_TRUE(has(runTool({"info", samplePath(other)}).err, ": not an SPC file")) << other;
  }
}

TEST(SpcSamples, ASeriesImportsIntoASoundContainer) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  const std::string out = folder.path("series.orv");
  ToolResult result = runTool({"import", out, samplePath("ebroAVII.spc"),
                               samplePath("ebroAVIJ.spc"), samplePath("ebroAVIK.spc")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "3 spectra from 3 SPC files, 1340 points each")) << result.out;
  result = runTool({"verify", out});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string svg = folder.path("series.svg");
  ASSERT_EQ(runTool({"plot", out, svg, "--subfile", "2"}).status, 0);
  EXPECT_TRUE(has(readText(svg), ">subfile 2 (t = "));
}

TEST(SpcSamples, APlotOfAMapTakesItsFirstSpectra) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  const ToolResult result = runTool({"plot", samplePath("Witec-Map.spc"), folder.path("map.svg")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "plotting the first 8 of 25 spectra; name others with --subfile\n");
  const std::string text = readText(folder.path("map.svg"));
  EXPECT_TRUE(has(text, ">spectrum 7 (z = "));
  EXPECT_FALSE(has(text, ">spectrum 8 (z = "));
}

}  // namespace
}  // namespace orvtool::test
