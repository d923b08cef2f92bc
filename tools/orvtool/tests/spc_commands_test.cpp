// The commands on SPC files, which the tool reads through the spectrum component: files the
// tests make, import into containers, and the real samples when they are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <regex>
#include <set>

#include "orvlib.h"
#include "support/files.h"
#include "support/process.h"
#include "support/registration.h"
#include "support/spc_files.h"
#include "support/system.h"
#include "support/watchdog.h"
#include "text/unicode.h"

namespace orvtool::test {
namespace {

// The initializer of this constant runs before main, which is early enough, as GoogleTest wants
// its environments added before the tests are run. GoogleTest takes ownership of the object, so it
// is not deleted here.
const auto* const registration = ::testing::AddGlobalTestEnvironment(new ComponentRegistration);

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

class SpcCommands : public ::testing::Test {
 protected:
  // Two spectra of 5 points from 100 to 500; Y from 0 and from 10; Z 0 and 3.
  std::string evenFile(const std::string& name = "even.spc") {
    SpcRecipe recipe;
    // The arguments are the number of points, the first and last X, the first Y and the Z. X moves
    // in steps of 100 and Y rises by 1 a point, so the spectra hold Y 0 to 4 and 10 to 14, values
    // that tell in any output which spectrum it came from.
    recipe.spectra = {evenSpectrum(5, 100, 500, 0, 0), evenSpectrum(5, 100, 500, 10, 3)};
    recipe.comment = "made by the tests";
    writeBytes(folder.path(name), spcImage(recipe));
    return folder.path(name);
  }
  // Two spectra with X arrays of their own.
  std::string xyFile() {
    SpcRecipe recipe;
    recipe.xArrays = true;
    // The X values 1, 2, 4 and 1, 3, 9 are not evenly spaced and differ between the spectra, which
    // rules out both a computed axis and a shared X column. Both have 3 points, so length plays no
    // part in the tests that use them.
    recipe.spectra = {SpcSpectrum{{1, 2, 4}, {5, 6, 7}, 1}, SpcSpectrum{{1, 3, 9}, {8, 9, 10}, 2}};
    writeBytes(folder.path("xy.spc"), spcImage(recipe));
    return folder.path("xy.spc");
  }
  TempFolder folder;
};

TEST_F(SpcCommands, InfoShowsHeaderLayoutTitlesAndSpectra) {
  const ToolResult result = runTool({"info", evenFile()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Each passage is looked for on its own, so a failure names the one that is missing. Those that
  // end in a newline also fix the end of the line.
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

// Without a choice of spectra, dump shows the properties alone; --subfile or --all brings the
// values. Indexes count from 0, so with two spectra 2 is the first that is refused, with status 2.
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

// Each spectrum takes a pair of columns, X then Y, and row k holds the k-th point of each.
// "2,6,3,9" is thus the point (2, 6) of the first beside (3, 9) of the second: values in one row
// need not share an X. Lines end in CR LF.
TEST_F(SpcCommands, ExportGivesEachSpectrumItsXWhenTheyDiffer) {
  const std::string csv = folder.path("xy.csv");
  ASSERT_EQ(runTool({"export", xyFile(), csv}).status, 0);
  EXPECT_EQ(readText(csv),
            "spectrum 0 (z = 1): Raman Shift / cm-1,spectrum 0 (z = 1): Intensity / Counts,"
            "spectrum 1 (z = 2): Raman Shift / cm-1,spectrum 1 (z = 2): Intensity / Counts\r\n"
            "1,5,1,8\r\n2,6,3,9\r\n4,7,9,10\r\n");
}

// The ">" in front of each text ties it to the content of an SVG element, so the same words in an
// attribute would not count. The last check shows that the spectrum not asked for is absent.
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
    // Goes to the recipe beside the spectrum's points, so the header can announce an X range that
    // the float values could not express.
    std::optional<std::array<double, 2>> xRange;
    // The whole of stderr for the case, empty where the plot has nothing to report.
    const char* err;
  };
  // 5e-324 is the smallest positive double and 1e-323 twice that, so no further double lies
  // between them to put a tick on. The range from -1e308 to 1e308 has a width of 2e308, past the
  // largest double, and overflows to infinity when subtracted. In the last row 3 of the 5 values
  // are not finite.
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
    // Declared outside the lambda, which fills it, so that the checks after the time limit can
    // read it.
    ToolResult result;
    // A limit on the time, because a tick loop whose step is too small to change the value would
    // never end and would hang the test run instead of failing.
    withinTime(std::chrono::seconds(20), std::string("a plot of ") + c.name, [&] {
      result = runTool({"plot", spc, svg});
    });
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    const std::string text = readText(svg);
    // The closing tag at the very end shows that the file was written out in full.
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
    // Searches the whole file, coordinates as well as labels. No text in the plot may contain
    // these letters for another reason, so names used here have to avoid them.
    EXPECT_FALSE(has(text, "nan") || has(text, "inf")) << text;
    // Each axis has ticks of its own labels.
    const size_t yAxis = text.find("class=\"y-axis\"");
    ASSERT_NE(yAxis, std::string::npos);
    // Captures the text of a tick's label in group 1; the class attribute keeps titles and legends
    // out.
    const std::regex tick("class=\"tick\"[^>]*>([^<]+)</text>");
    // The X axis is what comes before the y-axis group and the Y axis what follows, so this relies
    // on the plot writing X first. Taken apart, the two axes may share a label such as 0.
    for (const std::string& axis : {text.substr(0, yAxis), text.substr(yAxis)}) {
      std::vector<std::string> labels;
      for (std::sregex_iterator it(axis.begin(), axis.end(), tick), end; it != end; ++it)
        labels.push_back((*it)[1]);
      EXPECT_GE(labels.size(), 2u);
      // A set drops duplicates, so equal sizes mean that no two ticks of the axis read the same.
      EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << axis;
    }
  }
}

TEST_F(SpcCommands, ImportComputesAnEvenlySpacedAxis) {
  const std::string out = folder.path("even.orv");
  // Two files of two spectra give 4, with Z 0 and 3 in both. In tValue order, input order among
  // equals, the subfiles are a's first, b's first, a's second and b's second, at t 0, 0, 3, 3.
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
  // Subfile 3 is therefore the second spectrum of b.spc, with t = 3 and a last point of 500 and
  // 14. "File number" counts from 1 and "Spectrum in file" from 0, which is why they read 2 and 1.
  result = runTool({"dump", out, "--subfile", "3"});
  EXPECT_TRUE(has(result.out, "subfile 3, t = 3\n")) << result.out;
  EXPECT_TRUE(has(result.out, "    500\t14\n")) << result.out;
  EXPECT_TRUE(has(result.out, "\"File number\": 2\n  \"Spectrum in file\": 1\n")) << result.out;
}

// The X values have no even step to compute them from, so they are stored as data with each
// subfile. The export then gives the same rows as the export of the SPC file itself; only the
// labels change, from spectrum and z to subfile and t.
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
  // A different X unit with the same number of points, so that the refusal can come from the unit
  // alone.
  otherUnits.fxtype = 3;
  otherUnits.spectra = {evenSpectrum(5, 100, 500, 0)};
  writeBytes(folder.path("nm.spc"), spcImage(otherUnits));
  // Three bytes, too few for a header, to reach the check that comes before any field can be
  // trusted.
  writeBytes(folder.path("short.spc"), {0x00, 0x4B, 0x00});
  // X arrays of their own: a second spectrum longer than the file, and one of no points.
  SpcRecipe xy;
  xy.xArrays = true;
  xy.spectra = {SpcSpectrum{{1, 2}, {5, 6}, 1}, SpcSpectrum{{1, 3}, {8, 9}, 2}};
  std::vector<uint8_t> bytes = spcImage(xy);
  // A header of 512 bytes, a subheader of 32 and 2 X and 2 Y values of 4 bytes each put the second
  // subheader at byte 560. The whole file is 512 + 2 * 48 = 608 bytes, the size the message
  // quotes.
  const size_t second = 512 + 32 + 16;
  // The 4 bytes at offset 16 of a subheader hold the spectrum's point count. 1000 points reach far
  // past the end of the file; the same image then gets a count of 0 for the other case.
  store(bytes, second + 16, 1000, 4);
  writeBytes(folder.path("long.spc"), bytes);
  store(bytes, second + 16, 0, 4);
  writeBytes(folder.path("none.spc"), bytes);
  const std::pair<const char*, const char*> cases[] = {
      {"six.spc", "six.spc: spectrum 0 has 6 points"},
      {"nm.spc", "\"Wavelength / nm\""},
      {"short.spc", "short.spc: truncated SPC file"},
      {"long.spc", "long.spc: spectrum 1 does not fit in the file's 608 bytes"},
      {"none.spc", "none.spc: spectrum 1 has no points"},
      {"missing.spc", "missing.spc: no such file"},
  };
  const std::string out = folder.path("out.orv");
  for (const auto& [name, message] : cases) {
    // The sound file comes first and sets the shape of the series, so the import is already under
    // way when the second is refused. The message has to name the second.
    const ToolResult result = runTool({"import", out, evenFile(), folder.path(name)});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_TRUE(has(result.err, message)) << result.err;
    // The cases share one output path, so a container left behind by one would also show up in the
    // next.
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
}

// A header that announces more spectra than the file holds is refused by every command that
// reads it, however large its counts: spectra times their size can pass int64, and must not
// wrap to a size the file seems to hold.
TEST_F(SpcCommands, AHeaderAnnouncingMoreThanTheFileHoldsIsRefused) {
  struct Case {
    const char* what;
    uint8_t ftflgs;
    int32_t fnsub, fnpts;
  };
  // The largest value that the header's signed 32-bit counts can take.
  constexpr int32_t kMax = INT32_MAX;
  // The sound file has 512 + 2 * (32 + 20) = 616 bytes, and 3 spectra would need 668. In the
  // second row the size of 2^64 - 2^33 wraps to -2^33 in an int64, which is below any file size
  // and would pass a simple comparison. The third row comes to 2^63 + 7 * 2^33 - 30, just past the
  // int64 limit.
  const Case cases[] = {
      {"a few spectra too many", 0x04, 3, 5},
      // (2^31 - 1) * (32 + 4 * (2^31 - 8)) = 2^64 - 2^33
      {"4-byte values, a size past int64", 0x04, kMax, kMax - 7},
      {"2-byte values, a size past int64", 0x04 | 0x01, kMax, kMax},
      {"one X array, a size past int64", 0x04 | 0x80, kMax, kMax - 7},
  };
  SpcRecipe recipe;
  recipe.spectra = {evenSpectrum(5, 100, 500, 0, 0), evenSpectrum(5, 100, 500, 10, 3)};
  const std::vector<uint8_t> sound = spcImage(recipe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = sound;
    // Only the flags and the two counts change; the data keeps its 616 bytes. The point count lies
    // at byte 4 of the header and the number of spectra at byte 24.
    bytes[0] = c.ftflgs;
    store(bytes, 4, static_cast<uint32_t>(c.fnpts), 4);
    store(bytes, 24, static_cast<uint32_t>(c.fnsub), 4);
    const std::string path = folder.write("big.spc", bytes);
    const std::string message = path + ": its header announces " + std::to_string(c.fnsub) +
                                " spectra of " + std::to_string(c.fnpts) +
                                " points, more than its " + std::to_string(bytes.size()) +
                                " bytes hold";
    // Each command that reads spectra has to refuse with the same words. Comparing the whole of
    // stderr also shows that none of them got as far as output of its own.
    const std::vector<std::string> commands[] = {{"info", path},
                                                 {"dump", path, "--all"},
                                                 {"export", path, "-"},
                                                 {"plot", path, folder.path("big.svg")},
                                                 {"import", folder.path("big.orv"), path}};
    for (const std::vector<std::string>& arguments : commands) {
      const ToolResult result = runTool(arguments);
      EXPECT_EQ(result.status, 2) << arguments[0];
      EXPECT_EQ(result.err, "orvtool: " + message + "\n") << arguments[0];
    }
    // verify stands apart from the loop: a bad file is its finding and not its failure, so the
    // message is on stdout, without the "orvtool: " in front, and the status is 1.
    const ToolResult verified = runTool({"verify", path});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out.rfind(message, 0), 0u) << verified.out;
  }
}

// Packs the fields from the top down: the year, then 4 bits of month, 5 of day, 5 of hour and 6 of
// minute. 2024-05-17 09:30 gives 2122680926. Nothing is checked, so a 30 February can be made on
// purpose, and a value of 0 serves as no date.
uint32_t packedDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  return (((year * 16 + month) * 32 + day) * 32 + hour) * 64 + minute;
}

// Where the tValues come from: Z where the spectra's differ, else the acquisition times
// where they differ, else the running index; or as asked, when the files have it.
TEST_F(SpcCommands, ImportTakesTheTValuesFromZTimeOrIndex) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct File {
    std::vector<float> z;  // a spectrum each
    uint32_t fdate;
  };
  // Eleven minutes apart, which is the 660 seconds in the expected lines.
  const uint32_t at930 = packedDate(2024, 5, 17, 9, 30), at941 = packedDate(2024, 5, 17, 9, 41);
  struct Case {
    const char* name;
    std::vector<File> files;
    // Appended after the input files, so the rows also show that an option may come last.
    std::vector<std::string> options;
    // FILE0 and FILE1 stand for the paths of the input files, which are known only once the folder
    // exists.
    const char* expected;  // in the summary line, or in the message of a refusal
    bool refused = false;
  };
  // The rows follow the choice step by step. Differing Z win; equal Z give way to the times; one
  // missing date rules the times out for the whole series, and the index is left. Year 124 means
  // 1900 + 124 = 2024, so it yields the same 660 seconds. An explicit --tvalue takes even values
  // that are all equal, but is refused where a value is missing, not when it is merely useless.
  const Case cases[] = {
      {"Z that differ", {{{0.35f, 3.5f}, at930}}, {}, "tValues: Z (0.35 .. 3.5)\n"},
      {"equal Z, times that differ",
       {{{1}, at930}, {{1}, at941}},
       {},
       "tValues: acquisition time, seconds from 2024-05-17 09:30 (0 .. 660)\n"},
      {"Z that are not numbers count as equal",
       {{{kNan}, at930}, {{1}, at941}},
       {},
       "tValues: acquisition time, seconds from 2024-05-17 09:30 (0 .. 660)\n"},
      {"years counted from 1900",
       {{{1}, packedDate(124, 5, 17, 9, 30)}, {{1}, at941}},
       {},
       "seconds from 2024-05-17 09:30 (0 .. 660)\n"},
      {"equal Z and times", {{{1}, at930}, {{1}, at930}}, {}, "tValues: running index (0 .. 1)\n"},
      {"a file without a date", {{{1}, at930}, {{1}, 0}}, {}, "tValues: running index (0 .. 1)\n"},
      {"the index asked for", {{{0.35f, 3.5f}, at930}}, {"--tvalue", "index"}, "index (0 .. 1)\n"},
      {"equal Z asked for",
       {{{1}, at930}, {{1}, at941}},
       {"--tvalue", "z"},
       "tValues: Z (1 .. 1)\n"},
      {"times asked for that are equal",
       {{{0, 1}, at930}},
       {"--tvalue", "time"},
       "seconds from 2024-05-17 09:30 (0 .. 0)\n"},
      {"times asked for, a file without a date",
       {{{1}, at930}, {{1}, 0}},
       {"--tvalue", "time"},
       "--tvalue time: FILE1: its header holds no acquisition date and time (fdate 0x00000000)",
       true},
      {"a day that no month has",
       {{{1}, packedDate(2024, 2, 30, 9, 30)}},
       {"--tvalue", "time"},
       "FILE0: its header holds no acquisition date",
       true},
      {"Z asked for that is not a number",
       {{{1, kNan}, at930}},
       {"--tvalue", "z"},
       "--tvalue z: FILE0: spectrum 1 has a Z that is not a number (nan)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"import", folder.path("t.orv")};
    std::string expected = c.expected;
    for (size_t k = 0; k < c.files.size(); ++k) {
      SpcRecipe recipe;
      recipe.fdate = c.files[k].fdate;
      // One spectrum for each Z of the row. The points are the same throughout, so only Z and the
      // date can make a difference.
      for (float z : c.files[k].z) recipe.spectra.push_back(evenSpectrum(3, 1, 3, 0, z));
      const std::string path = folder.path("f" + std::to_string(k) + ".spc");
      writeBytes(path, spcImage(recipe));
      arguments.push_back(path);
      const std::string name = "FILE" + std::to_string(k);
      // Puts the real path in place of the mark, if the row has one for this file.
      if (const size_t at = expected.find(name); at != std::string::npos)
        expected.replace(at, name.size(), path);
    }
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolResult result = runTool(arguments);
    if (c.refused) {
      EXPECT_EQ(result.status, 2);
      EXPECT_TRUE(has(result.err, expected)) << result.err;
      EXPECT_FALSE(std::filesystem::exists(folder.path("t.orv")));
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(has(result.out, expected)) << result.out;
    }
    // The cases share the output path. Without the removal, a refusal that follows a successful
    // import would find that container and fail its check; removing a file that is not there is no
    // error.
    std::filesystem::remove(folder.path("t.orv"));
  }
}

// tValues that fall in input order are put in order, input order among equal ones, and each
// subfile still names its source; what t means is in the container.
TEST_F(SpcCommands, ImportOrdersTheSubfilesByTValue) {
  // The second file is the earliest, so the times are 3600, 0 and 3600 seconds in input order.
  // Sorting gives the files 2, 1, 3: the first and third tie and keep their order, which an
  // unstable sort could swap.
  const uint32_t dates[] = {packedDate(2024, 5, 17, 10, 0), packedDate(2024, 5, 17, 9, 0),
                            packedDate(2024, 5, 17, 10, 0)};
  std::vector<std::string> arguments = {"import", folder.path("t.orv")};
  for (int k = 0; k < 3; ++k) {
    SpcRecipe recipe;
    recipe.fdate = dates[k];
    // Z is 1 in each of them, so it cannot serve as tValue and the times are taken.
    recipe.spectra = {evenSpectrum(3, 1, 3, static_cast<float>(10 * k), 1)};
    arguments.push_back(folder.path("f" + std::to_string(k) + ".spc"));
    writeBytes(arguments.back(), spcImage(recipe));
  }
  ToolResult result = runTool(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out,
                  "tValues: acquisition time, seconds from 2024-05-17 09:00 (0 .. 3600), subfiles "
                  "in tValue order\n"))
      << result.out;
  result = runTool({"dump", folder.path("t.orv"), "--all"});
  EXPECT_TRUE(has(result.out, "\"tValue\": \"acquisition time / s from 2024-05-17 09:00\"\n"))
      << result.out;
  const std::pair<const char*, const char*> subfiles[] = {
      {"subfile 0, t = 0\n", "\"File number\": 2\n"},
      {"subfile 1, t = 3600\n", "\"File number\": 1\n"},
      {"subfile 2, t = 3600\n", "\"File number\": 3\n"},
  };
  for (const auto& [subfile, source] : subfiles) {
    const size_t at = result.out.find(subfile);
    ASSERT_NE(at, std::string::npos) << subfile << result.out;
    // Both searches start at the subfile's heading. Equal positions mean that the first file
    // number after the heading is the expected one, not one that belongs to a later subfile.
    EXPECT_EQ(result.out.find(source, at), result.out.find("\"File number\"", at)) << subfile;
  }
}

// A series keeps every file's texts, one line per file, in a form that reads back unchanged.
TEST_F(SpcCommands, ImportKeepsEveryFilesTextsInOneItemPerField) {
  // The first text holds a backslash and a line break of its own, the characters that could be
  // confused with the form in which the texts are joined.
  const std::string comments[] = {"a\\b\r\nc", "plain"};
  std::vector<std::string> arguments = {"import", folder.path("t.orv")};
  for (int k = 0; k < 2; ++k) {
    SpcRecipe recipe;
    recipe.comment = comments[k];
    recipe.spectra = {evenSpectrum(3, 1, 3, 0, static_cast<float>(k))};
    arguments.push_back(folder.path("f" + std::to_string(k) + ".spc"));
    writeBytes(arguments.back(), spcImage(recipe));
  }
  ASSERT_EQ(runTool(arguments).status, 0);
  const ToolResult result = runTool({"dump", folder.path("t.orv")});
  // In the stored text a backslash is doubled and the inner CR and LF are written as \r and \n, so
  // a real line break occurs only at the end of a file's text. This is what lets the lines be
  // counted off against the files and turned back.
  EXPECT_TRUE(has(result.out, "\"Comments\": \"a\\\\b\\r\\nc\nplain\n\"\n")) << result.out;
  EXPECT_TRUE(has(result.out, "\"File\": \"f0.spc\nf1.spc\n\"\n")) << result.out;
  EXPECT_TRUE(has(result.out, "\"SPC files\": 2\n")) << result.out;
}

// Spectra of differing lengths, each with its own X, read back from the container as from the
// file: their own point counts and X values.
TEST_F(SpcCommands, ImportKeepsSpectraOfDifferingLengthsWithTheirX) {
  SpcRecipe recipe;
  recipe.xArrays = true;
  // Lengths of 3, 2 and 1. The container stores them all at the longest, 3, and keeps the true
  // count in "Points", so the filling must not come back as data.
  recipe.spectra = {SpcSpectrum{{1, 2, 4}, {5, 6, 7}, 1}, SpcSpectrum{{1, 3}, {8, 9}, 2},
                    SpcSpectrum{{7}, {3}, 3}};
  const std::string spc = folder.path("xy.spc"), out = folder.path("xy.orv");
  writeBytes(spc, spcImage(recipe));
  const ToolResult result = runTool({"import", out, spc});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out,
                  "1 to 3 points (stored at 3, the count in \"Points\"), X stored "
                  "with every spectrum"))
      << result.out;
  EXPECT_EQ(runTool({"verify", out}).status, 0);
  // Exports to CSV and drops the line of labels, which differ between the two kinds of file. Both
  // calls write the same out.csv, which is read before it is written again.
  const auto rows = [&](const std::string& path) {
    const std::string csv = folder.path("out.csv");
    EXPECT_EQ(runTool({"export", path, csv}).status, 0);
    const std::string text = readText(csv);
    return text.substr(text.find('\n') + 1);  // the labels name subfiles or spectra
  };
  EXPECT_EQ(rows(out), rows(spc));
  // The comparison above would pass if both exports were wrong in the same way, so the rows are
  // also given in full. A spectrum that has run out leaves its two cells empty: in the last row
  // only the first has a point.
  EXPECT_EQ(rows(out), "1,5,1,8,7,3\r\n2,6,3,9,,\r\n4,7,,,,\r\n");
}
// A file name reaches its file as given, or is refused; it is never mapped to a name like it,
// which would be another file. On Windows orvlib takes names in the ANSI code page, and the
// component turns the wide names it is given into it; that code page may lack a character
// the wide command line holds. The tool's own reads and writes take any name.
TEST_F(SpcCommands, ANameIsTakenAsGivenOrRefused) {
  // The file that a loose mapping of the name with Ω would reach. Its spectra have 5 points
  // against the 3 of the file with Ω, so reading the wrong one shows.
  const std::string otherContainer = folder.path("Omega.orv"), otherSpc = evenFile("Omega.spc");
  ASSERT_EQ(runTool({"import", otherContainer, otherSpc}).status, 0);
  const std::vector<uint8_t> untouched = readBytes(otherContainer);
  const std::string omega = "\xCE\xA9";  // U+03A9, Ω
  const std::string container = folder.path(omega + "mega.orv"),
                    spc = folder.path(omega + "mega.spc");
  // Decides what to expect below: where the code page has the character the name must work, and
  // where it does not the library's refusal must come through. Neither outcome may touch the
  // lookalike.
  const bool held = ansiCodePageHolds(container);

  // The built program, given the name on its command line (on Windows a wide one).
  EXPECT_EQ(runProgram(TOOL_PROGRAM, {"import", container, xyFile()}), held ? 0 : 2);
  EXPECT_EQ(readBytes(otherContainer), untouched);
  EXPECT_EQ(std::filesystem::exists(text::filePath(container)), held);

  // In this process, where the messages can be read: they name the files as given.
  writeBytes(container, untouched);
  // This overwrites whatever stood there, so the cases below find both files under the name with
  // Ω, even if the import above was refused.
  writeBytes(spc, readBytes(xyFile()));
  struct Case {
    std::vector<std::string> arguments;
    size_t named;         // the argument of the name with Ω
    // Null where the tool itself opens the file, which has to succeed whatever the code page
    // holds.
    const char* library;  // the library given that name, which may refuse it
    size_t shown;         // the argument whose name the output shows
  };
  // info and verify come before the import that replaces the container they read. In the row that
  // imports the SPC file with Ω, the name at risk is argument 2, but the output names the
  // container written, argument 1.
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
    // Only a name handed to a library can be refused, and only if the code page lacks a character;
    // the other cases have to succeed.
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

// A Linux file name is bytes, not always UTF-8 (here a Latin-1 0xE9): every command reaches
// the file of that name, SPC file or container, and does with it what it does with the same
// file under an ASCII name; never the file whose name has U+FFFD in place of the byte.
TEST_F(SpcCommands, ANameThatIsNotUtf8ReachesItsFile) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows name comes from the wide command line, always as UTF-8";
#else
  // Outputs name the files by path, and containers hold the SPC files' names.
  const std::string namedName = "caf\xE9", plainName = "cafe";
  // The bytes EF BF BD are U+FFFD in UTF-8, what a decoder puts in place of a byte it cannot read.
  // A tool that passed names through such a decoder would open this file instead.
  const std::string named = folder.path(namedName), plain = folder.path(plainName),
                    replaced = folder.path("caf\xEF\xBF\xBD");
  writeBytes(named + ".spc", readBytes(xyFile()));
  writeBytes(plain + ".spc", readBytes(xyFile()));
  // 5 points a spectrum, where the other two files have 3, so the output would give away a mix-up.
  evenFile("caf\xEF\xBF\xBD.spc");
  ASSERT_EQ(runTool({"import", replaced + ".orv", replaced + ".spc"}).status, 0);
  const std::vector<uint8_t> lookalike = readBytes(replaced + ".orv");

  // The built program, given the names on its command line.
  ASSERT_EQ(runProgram(TOOL_PROGRAM, {"import", named + ".orv", named + ".spc"}), 0);
  // The same import under an ASCII name supplies the expected results. "caf" with the byte E9 is
  // as long as "cafe", so sizes and offsets that depend on a name's length agree as well.
  ASSERT_EQ(runTool({"import", plain + ".orv", plain + ".spc"}).status, 0);

  const auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    // Goes on after the text just put in, so a replacement that contains what is searched for is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // {} stands for the name; what a command writes is named after it too.
  struct Case {
    std::vector<std::string> arguments;
    const char* written;    // a text file the command writes
    // A CSV file keeps the bytes of the name as they are, while an SVG file has to be valid UTF-8
    // and shows U+FFFD in place of the odd byte.
    std::string nameThere;  // how the name reads in it
  };
  const std::string inMarkup = "caf\xEF\xBF\xBD";  // SVG holds valid UTF-8
  // The order matters in one place: the container "{}-again.orv" has to be imported before info
  // can read it. The rows on "{}.orv" use the containers made above.
  const Case cases[] = {
      {{"info", "{}.spc"}, nullptr, ""},
      {{"dump", "{}.spc", "--all"}, nullptr, ""},
      {{"export", "{}.spc", "{}-spc.csv"}, "{}-spc.csv", namedName},
      {{"plot", "{}.spc", "{}.svg"}, "{}.svg", inMarkup},
      {{"import", "{}-again.orv", "{}.spc"}, nullptr, ""},
      {{"info", "{}-again.orv"}, nullptr, ""},
      {{"info", "{}.orv"}, nullptr, ""},
      {{"verify", "{}.orv"}, nullptr, ""},
      {{"dump", "{}.orv", "--all"}, nullptr, ""},
      {{"export", "{}.orv", "{}-orv.csv"}, "{}-orv.csv", namedName},
      {{"recover", "{}.orv"}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    std::vector<std::string> withNamed, withPlain;
    for (const std::string& argument : c.arguments) {
      withNamed.push_back(replaceAll(argument, "{}", named));
      withPlain.push_back(replaceAll(argument, "{}", plain));
    }
    // The plain run comes first and must succeed; its output, with the name exchanged, is then
    // what the other run has to give, on stdout and on stderr.
    const ToolResult expected = runTool(withPlain);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const ToolResult result = runTool(withNamed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, replaceAll(expected.out, plainName, namedName));
    EXPECT_EQ(result.err, replaceAll(expected.err, plainName, namedName));
    if (c.written != nullptr) {
      EXPECT_EQ(readText(replaceAll(c.written, "{}", named)),
                replaceAll(readText(replaceAll(c.written, "{}", plain)), plainName, c.nameThere));
    }
  }
  // The file with U+FFFD in its name still has its old bytes, so none of the commands wrote to it.
  EXPECT_EQ(readBytes(replaced + ".orv"), lookalike);
#endif
}

// Files of every layout and of several makers, and five that only share the extension.
TEST(SpcSamples, EveryFileIsReadOrRefusedWithAMessage) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SPC_SAMPLES_DIR)) {
    const std::string path = entry.path().string();
    // The comparison is exact, and both spellings of the extension occur among the samples.
    if (entry.path().extension() != ".spc" && entry.path().extension() != ".SPC") continue;
    const ToolResult result = runTool({"info", path});
    // There are two acceptable ends: spectra listed from index 0 with status 0, or status 2 with a
    // message that begins with the file's path. A crash, or a refusal without a reason, fits
    // neither.
    if (result.status == 0) {
      ++read;
      EXPECT_TRUE(has(result.out, "spectra\n  0  ")) << path << "\n" << result.out;
    } else {
      EXPECT_EQ(result.status, 2) << path;
      EXPECT_EQ(result.err.rfind("orvtool: " + path + ": ", 0), 0u) << result.err;
    }
  }
  // Keeps the loop from passing with nothing to show, as it would if the folder were empty or the
  // files were all refused.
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
  // Indexes count from 0, so subfile 2 is the last of the three spectra.
  ASSERT_EQ(runTool({"plot", out, svg, "--subfile", "2"}).status, 0);
  EXPECT_TRUE(has(readText(svg), ">subfile 2 (t = "));
}

TEST(SpcSamples, AnOldMultifileKeepsItsZAsTValues) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  const std::string out = folder.path("lc.orv");
  const ToolResult result = runTool({"import", out, samplePath("LC_DIODE_ARRAY.SPC")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "350 spectra from 1 SPC file, 181 points each")) << result.out;
  EXPECT_TRUE(has(result.out, "tValues: Z (0 .. 3.4900002)\n")) << result.out;
  // A search by time finds the spectrum of that Z, as the file stores it.
  OrvFile* file = orv_open(out.c_str(), "r");
  ASSERT_NE(file, reinterpret_cast<OrvFile*>(-1));
  // The Z are about 0.01 apart and the nearest one is taken: 1.504 lies closer to 1.5 at index
  // 150, and 1.506 closer to 1.51 at 151. A time past the end gives the last of the 350 subfiles,
  // 349.
  for (const auto& [t, index] :
       {std::pair{0.0, 0}, {1.5, 150}, {1.504, 150}, {1.506, 151}, {3.49, 349}, {9.0, 349}}) {
    EXPECT_EQ(orv_getIndex(file, t), index) << t;
  }
  // The file stores Z in single precision, so the value is compared as a float; as a double it
  // need not equal the decimal number.
  EXPECT_FLOAT_EQ(static_cast<float>(orv_getTValue(file, 150)), 1.5f);
  orv_close(file);
  EXPECT_TRUE(has(runTool({"dump", samplePath("LC_DIODE_ARRAY.SPC"), "--subfile", "35"}).out,
                  "spectrum 35, z = 0.35000002 (181 points)"));
}

TEST(SpcSamples, AMassSpectrumSeriesKeepsEachScansPointsAndX) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  const std::string spc = samplePath("BARBITUATES.SPC"), out = folder.path("b.orv");
  const ToolResult result = runTool({"import", out, spc});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out, "286 spectra from 1 SPC file, 4 to 101 points")) << result.out;
  EXPECT_TRUE(has(result.out, "tValues: Z / min (4.0271835 .. 5.9977665)")) << result.out;
  EXPECT_EQ(runTool({"verify", out}).status, 0);
  // The first and last of the 286 subfiles and two others. As the spectra differ in length, each
  // export has to stop at that spectrum's own count.
  for (const char* subfile : {"0", "1", "140", "285"}) {
    SCOPED_TRACE(subfile);
    // Index 0 takes the rows from the SPC file and 1 those from the container. The label line is
    // cut off first, because one says spectrum and the other subfile.
    std::string rows[2];
    for (int k = 0; k < 2; ++k) {
      const std::string csv = folder.path("s.csv");
      ASSERT_EQ(runTool({"export", k == 0 ? spc : out, csv, "--subfile", subfile}).status, 0);
      rows[k] = readText(csv);
      rows[k].erase(0, rows[k].find('\n') + 1);
    }
    EXPECT_EQ(rows[1], rows[0]);
  }
}

TEST(SpcSamples, ASeriesOfFilesTakesTheirAcquisitionTimes) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  std::vector<std::string> arguments = {"import", folder.path("e.orv")};
  for (const auto& entry : std::filesystem::directory_iterator(SPC_SAMPLES_DIR)) {
    if (entry.path().filename().string().rfind("ebro", 0) == 0)
      arguments.push_back(entry.path().string());
  }
  // A directory is listed in no particular order, so the paths are sorted to make the run
  // repeatable. The sort starts at the third argument and leaves "import" and the output path in
  // place.
  std::sort(arguments.begin() + 2, arguments.end());
  // The 2 leading arguments and 108 samples. Checked ahead of the import, so an incomplete set of
  // samples is seen as such.
  ASSERT_EQ(arguments.size(), 110u);
  const ToolResult result = runTool(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.out,
                  "108 spectra from 108 SPC files, 1340 points each, X computed from its range; "
                  "tValues: acquisition time, seconds from 2009-09-22 03:41 (0 .. 6540)\n"))
      << result.out;
}

TEST(SpcSamples, APlotOfAMapTakesItsFirstSpectra) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  TempFolder folder;
  const ToolResult result = runTool({"plot", samplePath("Witec-Map.spc"), folder.path("map.svg")});
  ASSERT_EQ(result.status, 0) << result.err;
  // Without --subfile the plot stops at 8 spectra, indexes 0 to 7, and says so on stderr while
  // still ending with status 0. The two checks below stand on either side of that limit.
  EXPECT_EQ(result.err, "plotting the first 8 of 25 spectra; name others with --subfile\n");
  const std::string text = readText(folder.path("map.svg"));
  EXPECT_TRUE(has(text, ">spectrum 7 (z = "));
  EXPECT_FALSE(has(text, ">spectrum 8 (z = "));
}

}  // namespace
}  // namespace orvtool::test
