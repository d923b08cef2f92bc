// info, dump, export and plot of containers made through orvlib, and the command line's
// answers to bad arguments.
#include <gtest/gtest.h>

#include <regex>

#include "support/containers.h"
#include "support/files.h"

namespace orvtool::test {
namespace {

// Counts matches that do not overlap, as the search resumes after the whole match: "aaa" holds
// "aa" once. `what` must not be empty, or the search would never move on.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// Splits at line feeds and drops a carriage return before them, so files with either line ending
// compare alike. A final line break adds no empty line, while empty lines in between are kept:
// "a\n\nb\n" gives three.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
    start = end + 1;
  }
  return result;
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and container.
// `folder` must stay declared before `path`, whose initializer uses it.
class ContainerCommands : public ::testing::Test {
 protected:
  void SetUp() override { makeContainer(path); }
  TempFolder folder;
  std::string path = folder.path("c.orv");
};

// Each fragment is looked for on its own, so their order is not checked, but the runs of spaces
// are part of the match and a change of column width fails. 0x3F has six bits set, and six flag
// names follow it. The tValues run from 0 to 3 because the three subfiles have 0, 1.5 and 3.
TEST_F(ContainerCommands, InfoShowsHeaderFlagsDirectoriesAndTValues) {
  const ToolResult result = runTool({"info", path});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* expected : {
           "signature         Tavik File v1.0",
           "data origin       tests",
           "application       orvtool tests",
           "flags             0x3F TVALUE_TABLE INDEX_TABLE SUBFILE_CHECKSUM SUBFILE_MAGIC "
           "SUBFILE_SIZE SUBFILE_TVALUE",
           "subfiles          3",
           "tValues           0 .. 3",
           "header directory (3 items)",
           "\"Title\": 8-bit text of variable length",
           "\"Counts\": int",
           "axis 1: \"Channel\" computed, 3 points, 1 .. 3",
           "subfile directory (1 item)",
           "\"Spectrum\": \"Intensity\" [counts] float",
           "axis 1: \"Wavelength\" [nm] computed, 5 points, 100 .. 500",
       }) {
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
  }
}

// Point k of subfile i holds 10 i + k, so subfile 2 begins with 20 and 21 and ends with 24 at X =
// 500.
TEST_F(ContainerCommands, DumpShowsHeaderValuesOrOneSubfile) {
  ToolResult result = runTool({"dump", path});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\"Title\": \"Test run\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"Gain\": 2.5"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(
                "  \"Counts\" (3 points)\n    Channel\tCounts\n    1\t7\n    2\t8\n    3\t9\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("subfile 0"), std::string::npos)
      << "no subfile without --subfile or --all";

  // Asking for a subfile replaces the header block in the output; it does not add to it.
  result = runTool({"dump", path, "--subfile", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("header block"), std::string::npos);
  EXPECT_NE(result.out.find("subfile 2, t = 3\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    100\t20\n    200\t21\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    500\t24\n"), std::string::npos) << result.out;
}

// The JSON is checked as text, not parsed, so spacing and the order of keys are part of what is
// expected. Subfile 1 stands for the rest: tValue 1.5, values 10 to 14, and the computed axis
// written out as its five X values.
TEST_F(ContainerCommands, DumpAsJsonHasEverySubfile) {
  const ToolResult result = runTool({"dump", path, "--all", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("{\"file\": ", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("{\"name\": \"Gain\", \"type\": \"double\", \"values\": [2.5]}"),
            std::string::npos)
      << result.out;
  EXPECT_NE(
      result.out.find("{\"name\": \"Title\", \"type\": \"8-bit text\", \"text\": \"Test run\"}"),
      std::string::npos);
  EXPECT_NE(result.out.find("{\"index\": 1, \"tValue\": 1.5, \"items\": "), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\"values\": [10, 11, 12, 13, 14], \"axes\": [{\"name\": "
                            "\"Wavelength\", \"units\": \"nm\", "
                            "\"type\": \"computed\", \"values\": [100, 200, 300, 400, 500]}]"),
            std::string::npos)
      << result.out;
  // Equal counts catch an object or array left open. This holds only while no text in the
  // container has a brace or bracket of its own.
  EXPECT_EQ(count(result.out, "{"), count(result.out, "}"));
  EXPECT_EQ(count(result.out, "["), count(result.out, "]"));
}

// The three subfiles share one axis, so X is written once: a heading and five points make 6 rows.
// The last row is X = 500 followed by 0 + 4, 10 + 4 and 20 + 4.
TEST_F(ContainerCommands, ExportWritesOneXColumnForACommonAxis) {
  const std::string csv = folder.path("c.csv");
  const ToolResult result = runTool({"export", path, csv});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "wrote " + csv + ": 3 spectra\n");
  const std::vector<std::string> rows = lines(readText(csv));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0],
            "Wavelength / nm,subfile 0 (t = 0): Intensity / counts,subfile 1 (t = 1.5): Intensity "
            "/ counts,"
            "subfile 2 (t = 3): Intensity / counts");
  EXPECT_EQ(rows[1], "100,0,10,20");
  EXPECT_EQ(rows[5], "500,4,14,24");
}

TEST(ContainerExport, WritesAnXColumnForEachStoredAxis) {
  TempFolder folder;
  const std::string path = folder.path("v.orv"), csv = folder.path("v.csv");
  // Two subfiles of 4 points each, which gives the 5 rows expected below.
  makeContainer(path, ContainerRecipe{2, 4, true, true});
  const ToolResult result = runTool({"export", path, csv, "--subfile", "1", "--subfile", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> rows = lines(readText(csv));
  ASSERT_EQ(rows.size(), 5u);
  // Same X values in both, so one X column; the order asked for is kept.
  EXPECT_EQ(rows[0],
            "Wavelength / nm,subfile 1 (t = 1.5): Intensity / counts,subfile 0 (t = 0): Intensity "
            "/ counts");
  // Row 2 is the second point: X = 107, then 10 + 1 from subfile 1 and 0 + 1 from subfile 0, in
  // the order of the --subfile options.
  EXPECT_EQ(rows[2], "107,11,1");
  EXPECT_EQ(rows[4], "163,13,3");
}

// Leaving out subfile 1 shows that the plot and its legend follow the selection: two lines, and
// labels that keep the subfiles' own numbers 0 and 2.
TEST_F(ContainerCommands, PlotDrawsAxesTicksTitlesAndALegend) {
  const std::string svg = folder.path("c.svg");
  const ToolResult result = runTool({"plot", path, svg, "--subfile", "0", "--subfile", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "wrote " + svg + ": 2 spectra\n");
  const std::string text = readText(svg);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  // The closing tag and its line break are 7 characters, so nothing may come after them.
  EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
  EXPECT_EQ(count(text, "<polyline "), 2u);
  EXPECT_EQ(count(text, "class=\"series\""), 2u);
  EXPECT_NE(text.find(">Wavelength / nm</text>"), std::string::npos);
  EXPECT_NE(text.find(">Intensity / counts</text>"), std::string::npos);
  EXPECT_NE(text.find(">subfile 0 (t = 0)</text>"), std::string::npos);
  EXPECT_NE(text.find(">subfile 2 (t = 3)</text>"), std::string::npos);
  // X runs from 100 to 500 and Y from 0 to 24: ticks on nice numbers cover both.
  std::vector<std::string> ticks;
  // Captures the text between a tick's opening tag and its end tag. Matches come in document
  // order, so the X ticks must be written before the Y ticks.
  const std::regex tick("class=\"tick\"[^>]*>([^<]+)</text>");
  for (std::sregex_iterator it(text.begin(), text.end(), tick), end; it != end; ++it)
    ticks.push_back((*it)[1]);
  // The highest Y value is 24, and the next step of 5 above it gives the last tick, 25.
  const std::vector<std::string> expected = {"100", "200", "300", "400", "500", "0",
                                             "5",   "10",  "15",  "20",  "25"};
  EXPECT_EQ(ticks, expected);
  // A rough check that the tags are whole; a bare angle bracket in a title or label would upset
  // it.
  EXPECT_EQ(count(text, "<"), count(text, ">"));
}

struct BadArguments {
  std::vector<std::string> arguments;
  const char* message;
};

// Covers arguments refused for their form, such as a missing FILE, and those refused only against
// the file's content. "-1" and "x" are no subfile numbers at all, while "3" is one and fails
// because this container has only 0 to 2. All of them must end with status 2 and a message that
// starts with "orvtool: ".
TEST(CommandLine, RefusesBadArgumentsWithAMessage) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  writeBytes(folder.path("notes.txt"), {'h', 'i'});
  const BadArguments cases[] = {
      {{}, "A subcommand is required"},
      {{"info"}, "FILE is required"},
      {{"info", path, "extra"}, "not expected: extra"},
      {{"info", folder.path("missing.orv")}, "missing.orv: no such file"},
      {{"info", folder.path("notes.txt")}, "notes.txt: neither a container nor an SPC file"},
      {{"dump", path, "--subfile", "-1"}, "-1 is not a subfile number (0 or more)"},
      {{"dump", path, "--subfile", "x"}, "x is not a subfile number"},
      {{"dump", path, "--subfile", "3"}, "no subfile 3 (it has 3)"},
      {{"dump", path, "--subfile", "1", "--all"}, "--subfile excludes --all"},
      {{"export", path}, "OUT is required"},
      {{"export", path, folder.path("no/such/folder/x.csv")}, "x.csv: cannot be written"},
      {{"plot", path, folder.path("x.svg"), "--subfile", "7"}, "no subfile 7 (it has 3)"},
      {{"plot", path, folder.path("x.svg"), "--item", "Nothing"},
       "its subfiles have no item \"Nothing\""},
      {{"import", folder.path("x.orv")}, "FILES is required"},
      {{"import", folder.path("x.orv"), path}, "not an SPC file"},
  };
  // These checks do not stop the test at a failure, so one wrong message does not hide the cases
  // after it.
  for (const BadArguments& c : cases) {
    const ToolResult result = runTool(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    // The message is looked for anywhere in the error text, since the path with its temporary
    // folder may come before it.
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\" in: " << result.err;
    EXPECT_EQ(result.err.rfind("orvtool: ", 0), 0u) << result.err;
  }
}

// Help that was asked for is a success and goes to the output stream, unlike the list after an
// unknown command, which goes to the error stream with status 2. The spaces around each name keep
// it from matching inside a longer word.
TEST(CommandLine, HelpListsTheCommands) {
  const ToolResult result = runTool({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* command : {"info", "dump", "verify", "import", "export", "plot"}) {
    EXPECT_NE(result.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace orvtool::test
