// What import, export, plot and dump write over: never one of their inputs, a file of another
// kind only with --force; and a file they replace stays whole until its successor is.
#include <gtest/gtest.h>

#include <filesystem>

#include "container/container.h"
#include "staged_file.h"
#include "support/containers.h"
#include "support/files.h"
#include "support/spc_files.h"
#include "text/unicode.h"

namespace orvtool::test {
namespace {

// Runs tool commands against files laid out in a temporary folder, then checks exit status, error
// text and the bytes left on disk. The fixture writes one container and one SPC file as inputs
// before each test; place() puts a file of a chosen kind where the output will go, and command()
// builds the matching argument list. A refusal must give status 2, an exact message and an
// untouched file. The last test drives Container directly, because the moment between creating and
// closing cannot be seen from the command line.
enum class Existing { kNothing, kEmpty, kContainer, kSpc, kText, kSvg, kBinary };

const std::vector<uint8_t> kText = {'a', ',', 'b', '\n', '1', ',', '2', '\n'};
const std::vector<uint8_t> kSvg = {'<', 's', 'v', 'g', '/', '>', '\n'};
// Used twice: as the binary file in the overwrite table, and as the content of a journal left
// beside a container.
const std::vector<uint8_t> kBinary = {'P', 'K', 3, 4, 0, 0, 0xFF, 0x10};

class OutputRules : public ::testing::Test {
 protected:
  void SetUp() override {
    makeContainer(container);
    SpcRecipe recipe;
    recipe.spectra = {evenSpectrum(5, 100, 500, 0, 0)};
    writeBytes(spc, spcImage(recipe));
  }

  // Puts `existing` at `path`.
  void place(const std::string& path, Existing existing) {
    // kNothing leaves the path absent, while kEmpty makes a file of zero bytes; the two are
    // separate cases for the tool. The SPC case copies the fixture's own input, so that file must
    // still be whole when this runs.
    switch (existing) {
      case Existing::kNothing:
        break;
      case Existing::kEmpty:
        writeBytes(path, {});
        break;
      case Existing::kContainer:
        makeContainer(path);
        break;
      case Existing::kSpc:
        writeBytes(path, readBytes(spc));
        break;
      case Existing::kText:
        writeBytes(path, kText);
        break;
      case Existing::kSvg:
        writeBytes(path, kSvg);
        break;
      case Existing::kBinary:
        writeBytes(path, kBinary);
        break;
    }
  }

  // The command writing `out`, from the container (import: from the SPC file).
  std::vector<std::string> command(const std::string& name, const std::string& out) const {
    // import takes its output first and its inputs after it; the other commands take the input
    // first. Swapping the two would aim the command at the fixture's input.
    if (name == "import") return {"import", out, spc};
    return {name, container, out};
  }

  // Must stay ahead of the two paths: members are initialised in the order they are declared, and
  // both initialisers call folder.path().
  TempFolder folder;
  std::string container = folder.path("in.orv");
  std::string spc = folder.path("in.spc");
};

// What each command's output starts with.
std::string startOf(const std::string& command) {
  // The length is given because the text holds zero bytes. Built from the bare literal, the string
  // would end at the first one and leave just "T", a far weaker check.
  if (command == "import") return std::string("T\0a\0v\0i\0k\0", 10);
  if (command == "export") return "Wavelength / nm,";
  if (command == "plot") return "<?xml ";
  // Any name not listed above ends here, so a further command needs its own line or it is compared
  // with the text of dump.
  return "header block\n";
}

struct OverwriteCase {
  const char* command;
  Existing existing;
  bool force;
  const char* refusal;  // empty: written
};

TEST_F(OutputRules, AFileOfAnotherKindIsWrittenOverOnlyWithForce) {
  const char* const forceIt = "; --force overwrites it";
  // Each refusal is the middle of the message; the loop adds the path before it and the --force
  // hint after it. Rows that differ only in `force`, such as import over an SPC file, show that
  // the option alone turns a refusal into a write.
  const OverwriteCase cases[] = {
      {"import", Existing::kNothing, false, ""},
      {"import", Existing::kEmpty, false, ""},
      {"import", Existing::kContainer, false, ""},
      {"import", Existing::kSpc, false, "already there as an SPC file, not a container"},
      {"import", Existing::kSpc, true, ""},
      {"import", Existing::kText, false, "already there as a text file, not a container"},
      {"import", Existing::kBinary, false, "already there as a binary file, not a container"},
      {"export", Existing::kText, false, ""},
      {"export", Existing::kContainer, false, "already there as a container, not a CSV file"},
      {"export", Existing::kContainer, true, ""},
      {"export", Existing::kSpc, false, "already there as an SPC file, not a CSV file"},
      {"export", Existing::kBinary, false, "already there as a binary file, not a CSV file"},
      {"export", Existing::kSvg, false,
       "already there as a markup file (XML, SVG or HTML), not a CSV file"},
      {"plot", Existing::kSvg, false, ""},
      {"plot", Existing::kText, false, "already there as a text file, not an SVG file"},
      {"plot", Existing::kSpc, false, "already there as an SPC file, not an SVG file"},
      {"plot", Existing::kText, true, ""},
      {"dump", Existing::kText, false, ""},
      {"dump", Existing::kContainer, false, "already there as a container, not a text file"},
      {"dump", Existing::kBinary, true, ""},
  };
  int n = 0;
  for (const OverwriteCase& c : cases) {
    // A fresh name for each row, so that the output of one is never the existing file of the next.
    // The counter has moved on by the time the row is named, hence n - 1 below.
    const std::string out = folder.path("out" + std::to_string(n++));
    place(out, c.existing);
    // Compared only in refused rows. The row with nothing in place reads a path that does not
    // exist, which the helper has to put up with.
    const std::vector<uint8_t> before = readBytes(out);
    std::vector<std::string> arguments = command(c.command, out);
    if (c.force) arguments.push_back("--force");
    const ToolResult result = runTool(arguments);
    const std::string what = std::string(c.command) + " over case " + std::to_string(n - 1);
    if (*c.refusal != '\0') {
      EXPECT_EQ(result.status, 2) << what;
      EXPECT_EQ(result.err, "orvtool: " + out + ": " + c.refusal + forceIt + "\n") << what;
      EXPECT_EQ(readBytes(out), before) << what << ": untouched";
    } else {
      EXPECT_EQ(result.status, 0) << what << ": " << result.err;
      // rfind with position 0 can match only at the very start, so this is a "starts with" test.
      EXPECT_EQ(readText(out).rfind(startOf(c.command), 0), 0u) << what;
    }
  }
}

TEST_F(OutputRules, AnInputIsNeverWrittenOverHoweverItIsNamed) {
  // The folder has to exist for "sub/../in.spc" to resolve to the input, and it holds the second
  // SPC file.
  std::filesystem::create_directory(text::filePath(folder.path("sub")));
  const std::string linked = folder.path("linked.spc");
  std::error_code error;
  // A hard link is a second name for the same file that no tidying of paths reveals. The error
  // code keeps a file system without hard links from throwing; the case is then left out.
  std::filesystem::create_hard_link(text::filePath(spc), text::filePath(linked), error);
  struct Case {
    std::vector<std::string> arguments;
    std::string output;  // as the command was given it
    std::string input;
  };
  // In the second case the output equals the last of two inputs, and the message must name that
  // one. Most cases pass --force, which does not lift this rule.
  std::vector<Case> cases = {
      {{"import", spc, spc}, spc, spc},
      {{"import", folder.path("sub/../in.spc"), folder.path("sub/x.spc"), spc},
       folder.path("sub/../in.spc"),
       spc},
      {{"export", container, container, "--force"}, container, container},
      {{"plot", spc, spc, "--force"}, spc, spc},
      {{"dump", container, container, "--force"}, container, container},
  };
  if (!error) cases.push_back({{"import", linked, spc, "--force"}, linked, spc});
  writeBytes(folder.path("sub/x.spc"), readBytes(spc));
  const std::vector<uint8_t> spcBytes = readBytes(spc), containerBytes = readBytes(container);
  for (const Case& c : cases) {
    const ToolResult result = runTool(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[0] << " " << c.output;
    EXPECT_EQ(result.err, "orvtool: " + c.output + ": the same file as the input " + c.input +
                              "; an input is never written over\n");
    EXPECT_EQ(readBytes(spc), spcBytes);
    EXPECT_EQ(readBytes(container), containerBytes);
  }
}

TEST_F(OutputRules, WritingLeavesNoTemporaryFileBehind) {
  const std::string out = folder.path("out.orv");
  // The output exists beforehand, so import has to replace a file and not just create one; export
  // then reads the result.
  makeContainer(out);
  ASSERT_EQ(runTool({"import", out, spc}).status, 0);
  ASSERT_EQ(runTool({"export", out, folder.path("out.csv")}).status, 0);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.orv", "in.spc", "out.csv", "out.orv"}));
}

TEST_F(OutputRules, AReadOnlyFileIsNotWrittenOver) {
  const std::string out = folder.path("out.csv");
  writeBytes(out, kText);
  namespace fs = std::filesystem;
  fs::permissions(text::filePath(out), fs::perms::owner_read);
  const ToolResult result = runTool({"export", container, out, "--force"});
  // Write permission comes back right after the run, since a read-only file can get in the way of
  // later clean-up on some systems.
  fs::permissions(text::filePath(out), fs::perms::owner_all);
  EXPECT_EQ(result.status, 2);
  // Unlike the refusals by kind, this one offers no --force: the option was given and did not
  // help.
  EXPECT_EQ(result.err, "orvtool: " + out + ": read-only, not written over\n");
  EXPECT_EQ(readBytes(out), kText);
}

// The journal of an unclosed container goes with it: left beside its successor, it would be
// taken for the new container's own.
TEST_F(OutputRules, AContainerWrittenOverTakesItsJournalAlong) {
  const std::string out = folder.path("out.orv");
  makeContainer(out);
  writeBytes(out + "-journal", kBinary);
  ASSERT_EQ(runTool({"import", out, spc}).status, 0);
  const ToolResult verified = runTool({"verify", out});
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.orv", "in.spc", "out.orv"}));
}

TEST_F(OutputRules, AReplacedFileKeepsItsPermissionsAndAFileReachedByALinkStaysLinked) {
  const std::string target = folder.path("target.csv"), link = folder.path("link.csv");
  writeBytes(target, kText);
  std::error_code error;
  std::filesystem::create_symlink(text::filePath(target), text::filePath(link), error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  namespace fs = std::filesystem;
  // Group read without read for others differs from what a new file gets under the common umask of
  // 022, so permissions that were not carried over would show.
  fs::permissions(text::filePath(target),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(runTool({"export", container, link}).status, 0);
  // Renaming a new file onto the link's own path would replace the link and leave the target with
  // its old text.
  EXPECT_TRUE(fs::is_symlink(text::filePath(link)));
  EXPECT_EQ(readText(target).rfind("Wavelength / nm,", 0), 0u);
  EXPECT_EQ(fs::status(text::filePath(target)).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A new container is made beside the file it replaces: until close() puts it in place, and
// when it is discarded, the old file is as it was.
TEST_F(OutputRules, ANewContainerReplacesTheOldOnlyWhenItIsClosed) {
  const std::string path = folder.path("series.orv");
  makeContainer(path);
  const std::vector<uint8_t> old = readBytes(path);
  // Builds its directories anew on each call, so the two containers share nothing and differ only
  // in how they end: discarded or closed.
  const auto create = [&] {
    DataDirectory* subfiles = orv_createDataDirectory(0);
    DataDescriptor* value = orv_createDataDescriptor("Value", 1);
    orv_setAxisType(value, 0, TYPE_INT);
    orv_setAxisNPts(value, 0, 1);
    orv_addEntry(subfiles, value);
    return Container::create(path, "tests", "tests", "replacement", orv_createDataDirectory(0),
                             subfiles, 1, FLAG_TVALUE_TABLE);
  };
  {
    Container replacement = create();
    replacement.appendSubfile(1);
    // Data has been appended by now, so equal bytes show that it went somewhere other than `path`.
    EXPECT_EQ(readBytes(path), old) << "before close";
    replacement.discard();
  }
  const std::vector<std::string> files = {"in.orv", "in.spc", "series.orv"};
  EXPECT_EQ(readBytes(path), old) << "discarded";
  EXPECT_EQ(folder.names(), files) << "nothing beside it";
  {
    Container replacement = create();
    replacement.appendSubfile(1);
    replacement.close();
  }
  EXPECT_NE(runTool({"info", path}).out.find("description       replacement\n"), std::string::npos);
  EXPECT_EQ(folder.names(), files);
}

}  // namespace
}  // namespace orvtool::test
