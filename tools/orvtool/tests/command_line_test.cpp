// The command line's conventions: an unknown command, the version, "-" for the output
// stream, and verify of files that are not containers.
#include <gtest/gtest.h>

#include "support/containers.h"
#include "support/files.h"
#include "support/spc_files.h"

namespace orvtool::test {
namespace {

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// "Info" shows that case counts, and "imports" that a longer word is not taken for the command it
// begins with. A result of 0 from rfind(text, 0) means that the output starts with that text.
TEST(CommandLineConventions, AnUnknownCommandIsNamedAndTheCommandsListed) {
  for (const char* name : {"bogus", "Info", "imports"}) {
    const ToolResult result = runTool({name, "a.orv"});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_EQ(result.err.rfind("orvtool: unknown command " + std::string(name) + "\n", 0), 0u)
        << result.err;
    // The line break and two spaces before the name and the space after it pin it to the start of
    // a line in the list, so the name quoted in the error does not count.
    for (const char* command : {"info", "dump", "verify", "recover", "import", "export", "plot"})
      EXPECT_TRUE(has(result.err, std::string("\n  ") + command + " ")) << command;
    EXPECT_EQ(result.out, "");
  }
}

TEST(CommandLineConventions, VersionIsTheProjects) {
  const ToolResult result = runTool({"--version"});
  EXPECT_EQ(result.status, 0);
  // ORVTOOL_VERSION has to be a string literal, since it is joined to its neighbours when
  // compiled.
  EXPECT_EQ(result.out, "orvtool " ORVTOOL_VERSION "\n");
}

// With "-" the output stream carries the data itself, so the report has to go to the error stream
// or it would end up inside the CSV or SVG.
TEST(CommandLineConventions, ADashWritesToTheOutputStreamAndReportsOnTheErrorStream) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  struct Case {
    std::vector<std::string> arguments;
    const char* start;
  };
  const Case cases[] = {
      {{"export", path, "-"}, "Wavelength / nm,subfile 0 (t = 0)"},
      {{"plot", path, "-"}, "<?xml "},
  };
  for (const Case& c : cases) {
    const ToolResult result = runTool(c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(c.start, 0), 0u) << c.arguments[0];
    EXPECT_EQ(result.err, "wrote standard output: 3 spectra\n");
  }
  const std::string dumped = runTool({"dump", path, "--all"}).out;
  // An assertion that stops the test, since two empty dumps would also compare equal below.
  ASSERT_TRUE(has(dumped, "subfile 2, t = 3\n"));
  // The dump without an output argument is the reference; "-" and a named file must both give
  // exactly that text.
  EXPECT_EQ(runTool({"dump", path, "--all", "-"}).out, dumped);
  const std::string file = folder.path("dump.txt");
  const ToolResult result = runTool({"dump", path, "--all", file});
  EXPECT_EQ(result.out, "wrote " + file + "\n");
  EXPECT_EQ(readText(file), dumped);
}

struct NotAContainer {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* verdict;  // after "<path>: "
};

// The same SPC bytes under two names show that verify judges an SPC file by content, while the
// compound file shows that the name alone is not enough. Text that is neither is checked as a
// container and gets a FAULT.
TEST(CommandLineConventions, VerifyOfAFileThatIsNotAContainerSaysWhatItIs) {
  TempFolder folder;
  SpcRecipe recipe;
  recipe.spectra = {evenSpectrum(5, 100, 500, 0, 0)};
  const std::vector<uint8_t> spc = spcImage(recipe);
  // The start of an OLE2 compound file, as another maker's .spc files are.
  std::vector<uint8_t> compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  compound.resize(1024, 0);
  const NotAContainer cases[] = {
      {"s.spc", spc, "an SPC file; verify checks containers"},
      {"s.dat", spc, "an SPC file; verify checks containers"},
      {"o.spc", compound, "not an SPC file, only named like one"},
      {"o.SPC", {'O', 'K', '\n'}, ""},  // an SPC version byte: the header check says what
      {"notes.txt", {'h', 'i'}, "FAULT: "},
  };
  for (const NotAContainer& c : cases) {
    const std::string path = folder.write(c.name, c.bytes);
    const ToolResult result = runTool({"verify", path});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out.rfind(path + ": " + c.verdict, 0), 0u) << result.out;
    // With an empty verdict the check above only proves that the output starts with the path, so
    // the ending is checked instead.
    if (*c.verdict == '\0') {
      EXPECT_TRUE(has(result.out, "; verify checks containers\n")) << result.out;
    }
  }
}

// Each of these commands refuses the file with the same text and status 2, import too, where the
// file is the second argument. verify, by contrast, gives this finding as its result, on the
// output stream and with status 1.
TEST(CommandLineConventions, AFileOnlyNamedLikeAnSpcFileSaysSo) {
  TempFolder folder;
  const std::string path = folder.write("other.spc", {0x00, 0x08, 0x02, 0x00, 0x10, 0x20});
  const std::string message = "orvtool: " + path + ": not an SPC file, only named like one\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"info", path},
                                                    {"dump", path},
                                                    {"export", path, "-"},
                                                    {"plot", path, folder.path("o.svg")},
                                                    {"import", folder.path("o.orv"), path}}) {
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.status, 2) << arguments[0];
    EXPECT_EQ(result.err, message) << arguments[0];
  }
}

// Skipped where the sample folder is absent, so a pass there says nothing about these files. Each
// sample is judged twice, by verify on the output stream and by info on the error stream, where
// the same words follow the "orvtool: " prefix.
TEST(CommandLineConventions, TheSamplesThatOnlyShareTheExtensionSaySo) {
  if (!samplesPresent()) GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  for (const char* name : {"647_leo_edax_test.spc", "92AV3C.spc", "F80A20-1.SPC",
                           "Shimadzu UV-Vis.spc", "UV-2600_labeled_DNA.spc"}) {
    const std::string path = samplePath(name);
    const ToolResult verified = runTool({"verify", path});
    EXPECT_EQ(verified.status, 1) << name;
    EXPECT_EQ(verified.out, path + ": not an SPC file, only named like one\n");
    EXPECT_EQ(runTool({"info", path}).err,
              "orvtool: " + path + ": not an SPC file, only named like one\n");
  }
}

}  // namespace
}  // namespace orvtool::test
