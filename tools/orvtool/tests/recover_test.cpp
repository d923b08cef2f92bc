// Containers whose writer ended without closing them (a process of its own that leaves at
// once): verify names the journal beside them, recover tells what the journal held and what
// the container holds once orvlib has recovered it, and verify then finds it sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/containers.h"
#include "support/files.h"
#include "support/process.h"

namespace orvtool::test {
namespace {

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

std::string journalOf(const std::string& path) { return path + "-journal"; }

// Runs the abandoned writer's steps on `path` (see abandoned_writer.cpp).
void abandon(const std::string& path, std::vector<std::string> steps) {
  steps.insert(steps.begin(), path);
  ASSERT_EQ(runProgram(ABANDONED_WRITER, steps), 0);
  ASSERT_TRUE(std::filesystem::exists(journalOf(path)));
}

struct Case {
  const char* name;
  std::vector<std::string> steps;
  std::function<void(const std::string& path)> damage;  // of the abandoned files, or none
  const char* journal;    // what verify and recover say the journal holds
  const char* recovered;  // what recover says the container holds and shows of the journal
  int subfiles;
};

const Case kCases[] = {
    {"a new container",
     {"create", "0x3F", "append", "5"},
     nullptr,
     "holds a new container and 5 appends since",
     "5 subfiles, tValues 0 .. 4: the new container and 5 appends since",
     5},
    {"appends to a closed container",
     {"create", "0x3F", "append", "3", "close", "open", "append", "2"},
     nullptr,
     "holds the 3 subfiles of the last close and 2 appends since",
     "5 subfiles, tValues 0 .. 4: the 3 of the last close and 2 appends since",
     5},
    // Records of 4 floats alone: the last one, at 504 + 4 * 16, is not the one journaled.
    {"a torn last append",
     {"create", "0x01", "append", "3", "close", "open", "append", "2"},
     [](const std::string& path) {
       std::vector<uint8_t> image = readBytes(path);
       image.at(504 + 4 * 16 + 1) ^= 0x55;
       writeBytes(path, image);
     },
     "holds the 3 subfiles of the last close and 2 appends since",
     "4 subfiles, tValues 0 .. 3: the 3 of the last close and 1 append since; 1 unfinished append "
     "left out",
     4},
    {"a deletion, then an append",
     {"create", "0x43", "append", "6", "close", "open", "delete", "1", "2", "append", "1"},
     nullptr,
     "holds the 6 subfiles of the last close and 1 append and 1 deletion (2 subfiles removed) "
     "since",
     "5 subfiles, tValues 0 .. 5: the 6 of the last close and 1 append and 1 deletion (2 subfiles "
     "removed) since",
     5},
    {"a keep",
     {"create", "0x3F", "append", "6", "close", "open", "keep", "2", "4"},
     nullptr,
     "holds the 6 subfiles of the last close and 1 keep (3 subfiles removed) since",
     "3 subfiles, tValues 2 .. 4: the 6 of the last close and 1 keep (3 subfiles removed) since",
     3},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Recover : public ::testing::TestWithParam<Case> {};

TEST_P(Recover, TellsWhatTheJournalHeldAndWhatWasKept) {
  const Case& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, c.steps);
  if (c.damage) c.damage(path);

  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": FAULT: not closed: a journal beside it " + c.journal +
                                  "; run orvtool recover"))
      << result.out;

  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": not closed: a journal beside it " + c.journal + "\n"))
      << result.out;
  EXPECT_TRUE(has(result.out, "recovered " + path + ": " + c.recovered + "\n")) << result.out;
  EXPECT_FALSE(std::filesystem::exists(journalOf(path)));

  result = runTool({"verify", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, ": sound: " + std::to_string(c.subfiles) + " subfiles"))
      << result.out;
}

INSTANTIATE_TEST_SUITE_P(Abandoned, Recover, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

class RecoverWithout : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string path = folder.path("c.orv");
};

TEST_F(RecoverWithout, AJournalHasNothingToDo) {
  makeContainer(path);
  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, path + ": closed, nothing to recover\n");
}

TEST_F(RecoverWithout, AFileFailsAsTheOtherCommandsDo) {
  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(has(result.err, path + ": no such file")) << result.err;
}

// A journal cut short before its seal: the writer ended while it wrote it, before anything of
// the closed container was touched.
TEST(RecoverUnsealed, LeavesTheLastCloseAsItWas) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> journal(24, 0);
  const char magic[] = "ORVJRNL1";
  std::copy(magic, magic + 8, journal.begin());
  store(journal, 8, 1, 4);
  store(journal, 16, adler32Of(journal, 0, 16), 8);
  writeBytes(journalOf(path), journal);

  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(
      has(result.out,
          "FAULT: not closed: a journal beside it was never completed; run orvtool recover"))
      << result.out;
  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, "recovered " + path +
                                  ": 3 subfiles, tValues 0 .. 3: as its last close left it\n"))
      << result.out;
  EXPECT_FALSE(std::filesystem::exists(journalOf(path)));
}

// A starting state in the journal that orvlib refuses: the open fails and the journal stays
// for another try.
TEST(RecoverFailing, KeepsTheJournal) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, {"create", "0x3F", "append", "3", "close", "open", "append", "2"});
  // The first entry holds the closed header from byte 32; a description byte of it changes
  // and the entry's checksum follows, so only the header's own checksum tells.
  std::vector<uint8_t> journal = readBytes(journalOf(path));
  journal.at(32 + 200) ^= 1;
  store(journal, 32 + 504, adler32Of(journal, 24, 8 + 504), 8);
  writeBytes(journalOf(path), journal);

  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": cannot be recovered: ")) << result.out;
  EXPECT_TRUE(has(result.out, "; the journal stays\n")) << result.out;
  EXPECT_TRUE(std::filesystem::exists(journalOf(path)));
}

}  // namespace
}  // namespace orvtool::test
