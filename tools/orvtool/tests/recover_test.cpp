// Containers whose writer ended without closing them (a process of its own that leaves at
// once), and journals laid out byte for byte for the states no process leaves easily: verify
// names the journal beside them, recover tells what the journal held and what the container
// holds once orvlib has recovered it, refuses a journal that is not the container's and
// removes one when asked; the commands that only read say when they read through a journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/platform.h"
#include "support/containers.h"
#include "support/files.h"
#include "support/journals.h"
#include "support/process.h"
#include "text/unicode.h"

namespace orvtool::test {
namespace {

// A plain substring search, so a test pins one passage of the output and leaves the rest open.
// Where nothing may follow the passage on its line, the caller ends `what` with a newline.
bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The journal's name is made from the container's own path. A test that reaches the container
// through a link must still pass the target's path here, as JournalBesideALinkedContainer does.
std::string journalOf(const std::string& path) { return path + "-journal"; }

bool exists(const std::string& path) { return std::filesystem::exists(text::filePath(path)); }

// Runs the abandoned writer's steps on `path` (see abandoned_writer.cpp).
void write(const std::string& path, std::vector<std::string> steps) {
  // The writer takes the container's path as its first argument, ahead of the steps. `steps` is a
  // copy, so the insertion leaves the caller's row of the table as it was.
  steps.insert(steps.begin(), path);
  // An ASSERT macro returns from this helper alone: a failure is recorded, yet the test that
  // called it runs on. The macro also compiles only in a function that returns void, so a result
  // cannot be returned from here.
  ASSERT_EQ(runProgram(ABANDONED_WRITER, steps), 0);
}

// The same, leaving a journal beside the container.
void abandon(const std::string& path, const std::vector<std::string>& steps) {
  write(path, steps);
  // Checks the premise of the tests that call this. If the steps ended in a close there would be
  // no journal, and what the tool then says of the container would have nothing to do with the
  // case under test.
  ASSERT_TRUE(exists(journalOf(path)));
}

// GoogleTest takes only letters, digits and underscores in the name of a parameterized test, and
// wants each name once per suite. "a deletion, then an append" becomes a_deletion__then_an_append,
// the comma and the space giving an underscore each; two rows that differ in punctuation alone
// would therefore clash.
std::string nameOf(const char* text) {
  std::string name;
  // The cast inside the loop matters where char is signed: std::isalnum has undefined behaviour
  // for a negative value other than EOF.
  for (const char* p = text; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// One way of leaving a container unclosed, with the words expected of it. verify and recover must
// both use the `journal` phrase, while `recovered` is checked in recover's last line only, because
// the two can differ: a journal may hold more than could be kept.
struct Case {
  const char* name;
  // A flat list of words, each step followed by its own arguments, such as "append", "3". What
  // comes before the last "close" counts as the last close; what comes after the reopening is what
  // the journal reports as since.
  std::vector<std::string> steps;
  std::function<void(const std::string& path)> damage;  // of the abandoned files, or none
  const char* journal;    // what verify and recover say the journal holds
  const char* recovered;  // what recover says the container holds and shows of the journal
  // The count that verify must find in the file after recovery, a check that does not rely on
  // recover's own report.
  int subfiles;
};

// The counts follow from the steps. With no close at all, the 5 appends belong to a new container;
// with a close after 3, only the 2 later ones are since. The deletion row ends at 6 - 2 + 1 = 5
// subfiles. The keep row retains 2 to 4 of 6, so 3 stay and 3 are reported as removed.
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
       // The header takes 504 bytes and a record here 4 * 4 = 16, so record 4, the fifth and last,
       // starts at 568 and the flipped byte is 569. Recovery then keeps 3 + 1 subfiles and reports
       // the other append as unfinished, while the journal itself still tells of 2.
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
    {"a rewrite",
     {"create", "0x3F", "append", "3", "close", "open", "rewrite", "1"},
     nullptr,
     "holds the 3 subfiles of the last close and 1 rewrite since",
     "3 subfiles, tValues 0 .. 2: the 3 of the last close and 1 rewrite since",
     3},
    // The header block is journaled before the next change of another kind.
    {"a header block change, then an append",
     {"create", "0x3F", "append", "3", "close", "open", "gain", "5", "append", "1"},
     nullptr,
     "holds the 3 subfiles of the last close and 1 append and 1 header block change since",
     "4 subfiles, tValues 0 .. 3: the 3 of the last close and 1 append and 1 header block change "
     "since",
     4},
};

// GoogleTest finds this overload by the type's namespace and prints the case's name with a
// failure; otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Recover : public ::testing::TestWithParam<Case> {};

// The order carries the test: verify runs first and has to leave the journal in place, recover
// then needs it and removes it, and the second verify looks at the container standing alone.
TEST_P(Recover, TellsWhatTheJournalHeldAndWhatWasKept) {
  const Case& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, c.steps);
  // The damage comes after the writer's process has ended, so nothing writes over it. An empty
  // std::function, made from the nullptr in the table, tests as false and is skipped.
  if (c.damage) c.damage(path);

  // Status 1 stands for a container that was looked at and found wanting; in these tests 2 is the
  // status of a command that could not do its work, such as one on a missing file.
  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": FAULT: not closed: a journal beside it " + c.journal +
                                  "; run orvtool recover"))
      << result.out;

  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": not closed: a journal beside it " + c.journal + "\n"))
      << result.out;
  // The newline at the end closes the line. Without it, a recovery that left an append out would
  // still match a row that expects none left out.
  EXPECT_TRUE(has(result.out, "recovered " + path + ": " + c.recovered + "\n")) << result.out;
  EXPECT_FALSE(exists(journalOf(path)));

  result = runTool({"verify", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The text in front of the number keeps a count such as 15 from passing for 5.
  EXPECT_TRUE(has(result.out, ": sound: " + std::to_string(c.subfiles) + " subfiles"))
      << result.out;
}

INSTANTIATE_TEST_SUITE_P(Abandoned, Recover, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return nameOf(param.param.name); });

// The commands that only read show what orvlib recovers in memory, say so once on stderr, and
// leave both files as they are.
struct ReadCase {
  // A row names the sentence expected on stderr. The grammar is part of it: several changes "are
  // shown" and recover makes "them" durable, a single one "is shown" and recover makes "it"
  // durable.
  const char* name;
  std::vector<std::string> steps;
  const char* said;  // after "PATH: "
};

const ReadCase kReadCases[] = {
    {"appends since the last close",
     {"create", "0x3F", "append", "3", "close", "open", "append", "2"},
     "not closed: 2 appends since the last close are shown; orvtool recover makes them durable"},
    {"a rewrite",
     {"create", "0x3F", "append", "3", "close", "open", "rewrite", "0"},
     "not closed: 1 rewrite since the last close is shown; orvtool recover makes it durable"},
    // Its file has no header yet: the journal tells that it is a container.
    {"a new container",
     {"create", "0x3F", "append", "4"},
     "not closed: 4 appends since it was created are shown; orvtool recover makes them durable"},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadThroughJournal : public ::testing::TestWithParam<ReadCase> {};

// The four commands run one after another on the same pair of files. Each has to find the journal
// as the one before it left it, so a command that recovered the container on disk would fail its
// own comparison and also silence the notice of the next.
TEST_P(ReadThroughJournal, IsSaidOnceAndWritesNothing) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, c.steps);
  // Both images are taken after the writer has ended and before the first command, the only moment
  // that shows the abandoned state untouched.
  const std::vector<uint8_t> container = readBytes(path), journal = readBytes(journalOf(path));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"info", path},
                                             {"dump", path, "--all"},
                                             {"export", path, folder.path("out.csv")},
                                             {"plot", path, folder.path("out.svg")}}) {
    const ToolResult result = runTool(arguments);
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(result.status, 0) << result.err;
    // Compares the whole of stderr, so a notice given twice, or followed by anything else, fails.
    EXPECT_EQ(result.err, path + ": " + c.said + "\n");
    EXPECT_EQ(readBytes(path), container);
    EXPECT_EQ(readBytes(journalOf(path)), journal);
  }
}

INSTANTIATE_TEST_SUITE_P(Abandoned, ReadThroughJournal, ::testing::ValuesIn(kReadCases),
                         [](const auto& param) { return nameOf(param.param.name); });

class RecoverWithout : public ::testing::Test {
 protected:
  // Declared ahead of `path`, whose initializer calls it: members are initialized in the order of
  // declaration. The folder is also destroyed last.
  TempFolder folder;
  std::string path = folder.path("c.orv");
};

// Having nothing to do is a success for both forms: status 0 and a line on stdout that says so,
// not an error. The wording differs because one form speaks of the container's state and the other
// of the journal.
TEST_F(RecoverWithout, AJournalHasNothingToDo) {
  makeContainer(path);
  ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, path + ": closed, nothing to recover\n");
  result = runTool({"recover", "--discard-journal", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, path + ": no journal beside it, nothing to discard\n");
}

// Nothing is created at `path`, so recover meets a missing file. That gives status 2 and a message
// on stderr, apart from the status 1 on stdout for a container it examined and could not recover.
TEST_F(RecoverWithout, AFileFailsAsTheOtherCommandsDo) {
  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(has(result.err, path + ": no such file")) << result.err;
}

// A journal written for container A, then another closed container B moved over A's name.
class JournalOfAnotherFile : public ::testing::Test {
 protected:
  // Sets up the mismatch in an order that cannot change: the writer makes the journal for the
  // first file at `path`, then the second file takes over that name. The rename replaces the
  // container alone, so the journal stays behind, beside a file it was not written for.
  void SetUp() override {
    abandon(path, {"create", "0x3F", "append", "3", "close", "open", "append", "2"});
    makeContainer(other);
    // Read before the rename, after which nothing is left under `other`.
    replaced = readBytes(other);
    std::filesystem::rename(text::filePath(other), text::filePath(path));
    journal = readBytes(journalOf(path));
  }

  // Called after a command that must refuse; it compares contents, so a file rewritten with the
  // same bytes passes as well.
  void expectBothAsTheyWere() {
    EXPECT_EQ(readBytes(path), replaced);
    EXPECT_EQ(readBytes(journalOf(path)), journal);
  }

  TempFolder folder;
  std::string path = folder.path("a.orv"), other = folder.path("b.orv");
  std::vector<uint8_t> replaced, journal;
};

// The same finding reaches the user in three forms: a FAULT line on stdout from verify, a refusal
// on stdout from recover, both with status 1, and an error on stderr with status 2 from info,
// which needs the contents and cannot go on.
TEST_F(JournalOfAnotherFile, IsNamedAndLeftAsItIs) {
  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, path +
                            ": FAULT: a journal beside it was written for another file; orvtool "
                            "recover --discard-journal removes it\n");

  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, path +
                            ": cannot be recovered: a journal beside it was written for another "
                            "file; both files are left as they are, and orvtool recover "
                            "--discard-journal removes the journal\n");
  expectBothAsTheyWere();

  result = runTool({"info", path});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "orvtool: " + path +
                            ": cannot be read: a journal beside it was written for another file; "
                            "orvtool recover --discard-journal removes it\n");
  expectBothAsTheyWere();
}

// The two counts in the output come from different files. "3 subfiles of the last close and 2
// appends" is what the journal tells of the first container; "3 subfiles, tValues 0 .. 3"
// describes the second, which now has the name and was made with those values.
TEST_F(JournalOfAnotherFile, IsDiscardedAndTheFileOpensAsItWas) {
  ToolResult result = runTool({"recover", path, "--discard-journal"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, path +
                            ": removed the journal beside it, which was written for another "
                            "file; it held the 3 subfiles of the last close and 2 appends since; "
                            "its 2 appends are dropped\n" +
                            path + ": 3 subfiles, tValues 0 .. 3: as its last close left it\n");
  EXPECT_FALSE(exists(journalOf(path)));
  EXPECT_EQ(readBytes(path), replaced);
  result = runTool({"verify", path});
  EXPECT_EQ(result.status, 0) << result.out;
}

// A close that wrote its header and stopped before it removed its journal: the journal of a
// recovery, with the CLOSING entry of the header the recovery wrote.
TEST(CommittedJournal, IsPassedOverAndRemoved) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, {"create", "0x3F", "append", "3", "close", "open", "append", "2"});
  // The copy has to be taken before recover runs, as that removes the journal from the disk.
  std::vector<uint8_t> journal = readBytes(journalOf(path));
  ASSERT_EQ(runTool({"recover", path}).status, 0);
  const std::vector<uint8_t> closed = readBytes(path);
  // The entry carries the first 504 bytes of the recovered container, the very header that lies in
  // the file. This agreement marks the close as completed, so the older entries in front of it no
  // longer count.
  appendEntry(journal, kClosing, std::vector<uint8_t>(closed.begin(), closed.begin() + 504));
  writeBytes(journalOf(path), journal);

  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // rfind with a start of 0 can match at position 0 only, which makes this a test of how the
  // output begins: the note comes first, then the verdict.
  EXPECT_EQ(result.out.rfind(path +
                                 ": note: a journal beside it is left from a close that "
                                 "completed; orvlib passes over it, orvtool recover removes it\n" +
                                 path + ": sound: 5 subfiles",
                             0),
            0u)
      << result.out;
  // info stays silent here, unlike on an abandoned container, because what it shows owes nothing
  // to the journal. It must not tidy up either: the journal is compared right after.
  result = runTool({"info", path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readBytes(journalOf(path)), journal);

  // The report counts 5 subfiles as the last close, not 3 and 2 appends, so the old journal was
  // not applied a second time; the final comparison shows that the container kept its bytes.
  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, path + ": a journal beside it is left from a close that completed\n" +
                            "recovered " + path +
                            ": 5 subfiles, tValues 0 .. 4: as its last close left it\n");
  EXPECT_FALSE(exists(journalOf(path)));
  EXPECT_EQ(readBytes(path), closed);
}

// A journal cut short in its header was being made when the writer stopped, before anything of
// the container changed: the container is its last close.
TEST(UnfinishedJournal, IsPassedOverAndRemoved) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  // The writer runs twice so that the closed container can be read in between. Those bytes are
  // needed below, after the second run has appended to the file.
  write(path, {"create", "0x3F", "append", "3", "close"});
  const std::vector<uint8_t> closed = readBytes(path);
  abandon(path, {"open", "append", "2"});
  std::vector<uint8_t> journal = readBytes(journalOf(path));
  // The journal's header is longer than this: its checksum lies at byte 40 and covers the 40 bytes
  // before it, so 30 bytes end ahead of it.
  journal.resize(30);
  writeBytes(journalOf(path), journal);
  // Puts back the container from before the second run. The 2 appends must be gone from the file
  // as well, since a journal cut this short stands for a writer that had changed nothing yet;
  // verify then counts 3 subfiles, not 5.
  writeBytes(path, closed);

  ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path +
                                  ": note: a journal beside it was cut short before anything of "
                                  "the container was changed; orvlib passes over it, orvtool "
                                  "recover removes it\n" +
                                  path + ": sound: 3 subfiles"))
      << result.out;
  EXPECT_EQ(readBytes(journalOf(path)), journal);
  result = runTool({"recover", path});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out, "recovered " + path +
                                  ": 3 subfiles, tValues 0 .. 2: as its last close left it\n"))
      << result.out;
  EXPECT_FALSE(exists(journalOf(path)));
}

// A starting state in the journal whose header is damaged: recovery would start from it, so
// the tool leaves both files for another try.
TEST(RecoverFailing, KeepsTheJournal) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  abandon(path, {"create", "0x3F", "append", "3", "close", "open", "append", "2"});
  // The first entry holds the closed header from byte 56; a description byte of it changes
  // and the entry's checksum follows, so only the header's own checksum tells.
  std::vector<uint8_t> journal = readBytes(journalOf(path));
  // Byte 56 + 200 = 256 of the journal is byte 200 of the header copy.
  journal.at(56 + 200) ^= 1;
  // The entry begins at byte 48 with 8 bytes ahead of the copy, so its checksum covers 8 + 504 =
  // 512 bytes and is stored at 56 + 504 = 560. The entry reads as whole, and the fault shows only
  // when the header in it is checked.
  store(journal, 56 + 504, adler32Of(journal, 48, 8 + 504), 8);
  writeBytes(journalOf(path), journal);
  const std::vector<uint8_t> container = readBytes(path);

  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out, path + ": cannot be recovered: a journal beside it holds a damaged "
                                     "copy of the container's last close; both files are left"))
      << result.out;
  EXPECT_EQ(readBytes(journalOf(path)), journal);
  EXPECT_EQ(readBytes(path), container);
}

// Journals beside the default container (3 subfiles, tValues 0 .. 3) that recover does not
// apply: it says why, exit 1, and both files stay byte for byte.
struct RefusedCase {
  const char* name;
  // Builds the journal from the closed container's path and bytes. The image is const here, as a
  // refusal is tested against a sound container; the rows for --discard-journal may change theirs.
  std::function<std::vector<uint8_t>(const std::string& path, const std::vector<uint8_t>& image)>
      journal;
  const char* said;  // after "PATH: " (PATH-journal stands for the journal's path)
};

// Makes a sound journal name a different file. The XOR gives a value that differs from the real
// one whatever that is, and the checksum over the first 40 bytes is then redone, so that the
// journal is taken for another file's and not for a damaged one.
std::vector<uint8_t> withIdentityOfAnother(std::vector<uint8_t> journal) {
  store(journal, kJournalVolumeAt, loadAt(journal, kJournalVolumeAt, 8) ^ 0x10, 8);
  store(journal, 40, adler32Of(journal, 0, 40), 8);
  return journal;
}

// Gives a header that is valid but not the container's. A journal that begins from it is stale
// when nothing else follows, and completed when a closing entry with the real header does; the
// tables below use it both ways.
std::vector<uint8_t> withDescriptionChanged(std::vector<uint8_t> image) {
  image.at(170) ^= 0x01;
  fixHeaderChecksum(image);
  return image;
}

const RefusedCase kRefusedCases[] = {
    {"another file's",
     [](const std::string& path, const auto& image) {
       return withIdentityOfAnother(Journal(path, image).appended(3).bytes);
     },
     "cannot be recovered: a journal beside it was written for another file; both files are left "
     "as they are, and orvtool recover --discard-journal removes the journal\n"},
    {"one older than the last close",
     [](const std::string& path, const auto& image) {
       return Journal(path, withDescriptionChanged(image)).appended(3).bytes;
     },
     "cannot be recovered: a journal beside it is not its own: the container was changed or "
     "replaced since the journal began; both files are left as they are, and orvtool recover "
     "--discard-journal removes the journal\n"},
    {"one of the older layout",
     [](const std::string&, const auto&) {
       std::vector<uint8_t> bytes = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
       bytes.resize(200, 0);
       return bytes;
     },
     "cannot be recovered: a journal beside it has another layout (ORVJRNL1), which this orvlib "
     "cannot apply; both files are left as they are, and orvtool recover --discard-journal "
     "removes the journal\n"},
    {"no journal at all",
     [](const std::string&, const auto&) {
       const std::string text = "a note kept beside the data, not a journal\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     "the file beside it named as its journal holds no journal (PATH-journal): orvlib cannot "
     "keep the container's journal while it is there; move it away (recover leaves it)\n"},
    // Found by orvlib: the tool tells why it failed.
    {"one whose removal follows a change that does not fit",
     [](const std::string& path, const auto& image) {
       // After the 3 subfiles, 0 to 2, an append at 3 fits but one at 9 leaves a gap. The removal
       // comes after that misfit, so the journal cannot simply be cut at the bad entry; the output
       // has orvlib's reason first and the tool's refusal on a second line.
       return Journal(path, image).appended(3).appended(9).removed(1, 0, 0).bytes;
     },
     "not closed: a journal beside it does not fit the container: a removal follows a change "
     "that does not apply to it\nPATH: cannot be recovered: the journal does not fit the "
     "container; both files are left as they are, and orvtool recover --discard-journal removes "
     "the journal\n"},
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// Replaces each mark, as a message can name the container more than once, and "PATH-journal" turns
// into the journal's path by the same step.
std::string withPath(std::string text, const std::string& path) {
  for (size_t at = text.find("PATH"); at != std::string::npos; at = text.find("PATH", at + 1))
    text.replace(at, 4, path);
  return text;
}

class RecoverRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RecoverRefuses, AJournalNotTheContainersAndTouchesNothing) {
  const RefusedCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  // Read back from the disk, so that the journal is built for the container as it lies there and
  // the later comparison has the exact bytes.
  const std::vector<uint8_t> container = readBytes(path);
  const std::vector<uint8_t> journal = c.journal(path, container);
  writeBytes(journalOf(path), journal);

  const ToolResult result = runTool({"recover", path});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  // The first "PATH: " is added here, while further lines of a message carry their own mark. The
  // whole output is compared, so nothing may follow the refusal.
  EXPECT_EQ(result.out, path + ": " + withPath(c.said, path));
  EXPECT_EQ(readBytes(path), container);
  EXPECT_EQ(readBytes(journalOf(path)), journal);
}

INSTANTIATE_TEST_SUITE_P(Journals, RecoverRefuses, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& param) { return nameOf(param.param.name); });

// --discard-journal removes a journal of orvlib's in any state, says what it held and what is
// lost, and checks that the container opens as its last close left it.
struct DiscardCase {
  const char* name;
  // The journal's bytes; may change the container's image.
  std::function<std::vector<uint8_t>(const std::string& path, std::vector<uint8_t>& image)> journal;
  // 0 where the container opens as its last close left it. 1 covers two outcomes: the journal is
  // removed but the container does not open, or the file is no journal and stays.
  int status;
  // Matched from the start of the output, so a row may stop in the middle of a line, as the one
  // ending in "record checksum" does.
  const char* said;  // the whole output, PATH standing for the container's path
  bool removed;      // the journal is gone after
};

const DiscardCase kDiscardCases[] = {
    {"changes not yet recovered",
     [](const std::string& path, auto& image) {
       return Journal(path, image).appended(3).appended(4).bytes;
     },
     0,
     "PATH: removed the journal beside it, which held the 3 subfiles of the last close and 2 "
     "appends since; its 2 appends are dropped\n"
     "PATH: 3 subfiles, tValues 0 .. 3: as its last close left it\n",
     true},
    {"a journal of another file",
     [](const std::string& path, auto& image) {
       return withIdentityOfAnother(Journal(path, image).rewritten(1).bytes);
     },
     0,
     "PATH: removed the journal beside it, which was written for another file; it held the 3 "
     "subfiles of the last close and 1 rewrite since; its 1 rewrite is dropped\n"
     "PATH: 3 subfiles, tValues 0 .. 3: as its last close left it\n",
     true},
    {"a close that committed",
     [](const std::string& path, auto& image) {
       // The journal begins from a header that is not the container's and closes with the one that
       // is. The closing entry decides, so the append counts as part of the finished close and
       // "nothing is dropped".
       return Journal(path, withDescriptionChanged(image)).appended(3).closing(image).bytes;
     },
     0,
     "PATH: removed the journal beside it, which was left from a close that completed; nothing "
     "is dropped\n"
     "PATH: 3 subfiles, tValues 0 .. 3: as its last close left it\n",
     true},
    {"a journal cut short",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).appended(3).bytes;
       bytes.resize(30);
       return bytes;
     },
     0,
     "PATH: removed the journal beside it, which was cut short before anything of the container "
     "was changed; nothing is dropped\n"
     "PATH: 3 subfiles, tValues 0 .. 3: as its last close left it\n",
     true},
    {"one of the older layout",
     [](const std::string&, auto&) {
       std::vector<uint8_t> bytes = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
       bytes.resize(100, 0);
       return bytes;
     },
     0,
     "PATH: removed the journal beside it, which had another layout (ORVJRNL1); what it held is "
     "dropped\n"
     "PATH: 3 subfiles, tValues 0 .. 3: as its last close left it\n",
     true},
    // A rewrite had gone over record 1 in place: without its journal, the last close is lost.
    {"a rewrite already written",
     [](const std::string& path, auto& image) {
       // Records take 44 bytes here, so record 1 covers bytes 548 to 591. Its old bytes go into
       // the journal first, while the image is still whole; only then is byte 578 changed as the
       // rewrite would have done. With the journal gone nothing can restore them, and the record's
       // checksum fails.
       std::vector<uint8_t> bytes = Journal(path, image).before(504 + 44, 44).rewritten(1).bytes;
       image.at(504 + 44 + 30) ^= 0x08;
       return bytes;
     },
     1,
     "PATH: removed the journal beside it, which held the 3 subfiles of the last close and 1 "
     "rewrite since; its 1 rewrite is dropped\n"
     "PATH: does not open as its last close left it: subfile 1: record checksum",
     true},
    {"a new container never closed",
     [](const std::string& path, auto& image) {
       // The journal starts from an empty container made in a folder of its own, and the image
       // loses its 504 header bytes, as in a new container that was never closed. Once the journal
       // is removed there is no header to open the file by, hence status 1.
       TempFolder empty;
       makeContainer(empty.path("e.orv"), ContainerRecipe{0});
       std::fill(image.begin(), image.begin() + 504, 0);
       return Journal(path, readBytes(empty.path("e.orv")), true).appended(0).bytes;
     },
     1,
     "PATH: removed the journal beside it, which held a new container and 1 append since; its 1 "
     "append is dropped\n"
     "PATH: does not open as its last close left it: it was never closed (a new container), and "
     "the signature is not \"Tavik File v1.0\"\n",
     true},
    {"a file that is no journal",
     [](const std::string&, auto&) {
       const std::string text = "a note kept beside the data, not a journal\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     1,
     "PATH: the file beside it named as its journal holds no journal (PATH-journal); recover "
     "removes only a journal of orvlib's, so it stays\n",
     false},
};

void PrintTo(const DiscardCase& c, std::ostream* out) { *out << c.name; }

class DiscardJournal : public ::testing::TestWithParam<DiscardCase> {};

TEST_P(DiscardJournal, RemovesItAndSaysWhatIsLost) {
  const DiscardCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> image = readBytes(path);
  const std::vector<uint8_t> journal = c.journal(path, image);
  // The builder may have changed the image, so it goes back to the disk before the command runs.
  writeBytes(path, image);
  writeBytes(journalOf(path), journal);

  const ToolResult result = runTool({"recover", "--discard-journal", path});
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  EXPECT_EQ(result.out.rfind(withPath(c.said, path), 0), 0u) << result.out;
  EXPECT_EQ(exists(journalOf(path)), !c.removed);
  if (!c.removed) {
    EXPECT_EQ(readBytes(journalOf(path)), journal);
  }
  // Discarding never restores or repairs: the container keeps its bytes in each row, even in those
  // where it no longer opens.
  EXPECT_EQ(readBytes(path), image);
}

INSTANTIATE_TEST_SUITE_P(Journals, DiscardJournal, ::testing::ValuesIn(kDiscardCases),
                         [](const auto& param) { return nameOf(param.param.name); });

// A container some orvlib holds open is not judged by a journal its writer may be keeping.
TEST(RecoverInUse, LeavesTheJournal) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  // This journal would be refused with status 1 if it were read. The status 2 expected below shows
  // that the hold on the container is tried before the journal is judged.
  const std::vector<uint8_t> journal =
      withIdentityOfAnother(Journal(path, readBytes(path)).appended(3).bytes);
  // Opened while no journal lies beside the container, because one written for another file makes
  // it unreadable, as info shows above. The handle stays open through both commands.
  OrvFile* open = orv_open(platform::libraryPath(path, "orvlib").c_str(), "r");
  // orv_open reports failure with the pointer value -1, not with null, so a test for null would
  // let a failed open through.
  ASSERT_NE(open, reinterpret_cast<OrvFile*>(-1));
  writeBytes(journalOf(path), journal);

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"recover", path}, {"recover", "--discard-journal", path}}) {
    const ToolResult result = runTool(arguments);
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(has(result.err, path + ": cannot be held (in use elsewhere, or no access)"))
        << result.err;
    EXPECT_EQ(readBytes(journalOf(path)), journal);
  }
  // The checks in the loop are EXPECT, not ASSERT, so a failure still gets here and the handle is
  // released before the folder is removed.
  orv_close(open);
}

// The journal of a container reached through a link lies beside the file itself, where orvlib
// keeps it.
TEST(JournalBesideALinkedContainer, IsTheTargetsOwn) {
  TempFolder folder;
  const std::string path = folder.path("c.orv"), link = folder.path("link.orv");
  makeContainer(path);
  std::error_code error;
  // The overload with an error_code does not throw. Where links are not supported or need a
  // privilege, as they may on Windows, the test is skipped instead of failing.
  std::filesystem::create_symlink(text::filePath(path), text::filePath(link), error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  writeBytes(journalOf(path), withIdentityOfAnother(Journal(path, readBytes(path)).bytes));

  // The message names the link, as the user gave it, though the journal was found beside the
  // target; the last check looks for the journal under the target's name.
  ToolResult result = runTool({"verify", link});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(has(result.out, link + ": FAULT: a journal beside it was written for another file"))
      << result.out;
  result = runTool({"recover", "--discard-journal", link});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(exists(journalOf(path)));
}

}  // namespace
}  // namespace orvtool::test
