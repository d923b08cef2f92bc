// SaveFile through the document: the files it makes, what opens again, and that a failing
// save leaves the caller's file and the document as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "platform/platform.h"
#include "spc/output_file.h"
#include "spc/spc_layout.h"
#include "support/expect_failure.h"
#include "support/output_files.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;
using test::SpcImage;
namespace h = spc::header;

// Saves documents into a temporary folder, reads the bytes back and compares file sizes, header
// fields, the folder's listing and the document's own state. The fixture supplies the folder, one
// document and the x and y that setSpectra fills; tests that need a write to fail build another
// document over test::faultyOutput with a byte budget. Expected sizes are summed from parts: 512
// for the file header, 32 for a subheader, 4 for a stored value and 64 for a log header. The later
// tests place files beside the target first, since a save works through a temporary name there or,
// for a hard-linked file, in place.
int32_t i32At(const std::vector<uint8_t>& bytes, size_t at) {
  return little_endian::load<int32_t>(bytes.data() + at);
}
// Reads flogoff from the header that the document holds, not from a file, so a test can tell
// whether a save changed the document itself. A value of 0 stands for no log block.
int32_t logOffset(const SpectrumDocument& d) {
  return little_endian::load<int32_t>(d.content().header.data() + h::kFlogoff);
}

// GoogleTest builds a new fixture for each test, so folder and document start empty every time.
// Within one test the document carries over from one loop pass to the next.
class SaveFileTest : public ::testing::Test {
 protected:
  // n points from 1 to n, evenly spaced or not.
  void setSpectra(int32_t spectra, int32_t n, bool even) {
    // Clearing first lets a test call this again with another n; otherwise the old points would
    // stay in front of the new ones. The vectors are members because the hard link test hands them
    // to further documents.
    x.clear();
    y.clear();
    for (int32_t i = 0; i < n; ++i) {
      // With even false the gaps grow: n = 6 gives 1, 2, 5, 10, 17, 26. It takes at least 3 points
      // for the gaps to differ.
      x.push_back(even ? 1.0 + i : 1.0 + i * i);
      // Most of these values have no exact float, so a comparison with Y read back from a file has
      // to allow for the rounding.
      y.push_back(0.1 * i - 3.0);
    }
    document.setSpectrumData(spectra, n, x.data(), y.data(), "13:45", "24/12/2019", 5);
  }

  test_support::TempFolder folder;
  SpectrumDocument document;
  std::vector<double> x, y;
};

TEST_F(SaveFileTest, FilesOfSetSpectrumDataHaveTheirLayoutsSizes) {
  constexpr int32_t n = 7;
  struct Case {
    const char* name;
    int32_t spectra;
    bool even;
    bool log;
    // The size without the log block, which makes it the expected flogoff as well.
    size_t size;
    uint8_t ftflgs;
  };
  // With n = 7 the sizes are 512 + 32 + 28 = 572, then 512 + 28 + 3 * 60 = 720 with one X array
  // for all three spectra, then 512 + 2 * 60 = 632 before the log. The case with a log comes last,
  // so its log cannot reach another case through the shared document.
  const Case cases[] = {
      {"one spectrum, evenly spaced", 1, true, false, 512 + 32 + 4 * n, 0x00},
      {"three spectra, unevenly spaced", 3, false, false, 512 + 4 * n + 3 * (32 + 4 * n), 0x94},
      {"two spectra, evenly spaced, a log", 2, true, true, 512 + 2 * (32 + 4 * n), 0x14},
  };
  for (const Case& c : cases) {
    setSpectra(c.spectra, n, c.even);
    const uint8_t data[] = {9, 8, 7, 6};
    if (c.log) document.setLogData(4, data, "abc");
    const std::string path = folder.path("sizes.spc");
    document.saveFile(path);
    const std::vector<uint8_t> bytes = test_support::readBytes(path);
    // The log header, 4 data bytes and 3 characters of text; no terminating zero is counted.
    const size_t logSize = c.log ? 64 + 4 + 3 : 0;
    // An ASSERT, because the lines below index into the bytes and would read outside a file that
    // came out too short.
    ASSERT_EQ(bytes.size(), c.size + logSize) << c.name;
    EXPECT_EQ(bytes[h::kFtflgs], c.ftflgs) << c.name;
    EXPECT_EQ(bytes[h::kFexp], 0x80) << c.name;
    // An X array common to the spectra stands between the file header and the first subheader: 512
    // + 28 = 540 for uneven spacing, 512 without the array.
    const size_t firstSubheader = 512 + (c.even ? 0 : 4 * n);
    EXPECT_EQ(bytes[firstSubheader + spc::subheader::kSubexp], 0x80) << c.name;
    // The log block starts where the spectra end.
    EXPECT_EQ(i32At(bytes, h::kFlogoff), c.log ? static_cast<int32_t>(c.size) : 0) << c.name;
    if (c.log) {
      // The log block opens with its own total size, 64 + 4 + 3.
      EXPECT_EQ(i32At(bytes, c.size), 71) << c.name;
      // The file ends with the data bytes and directly after them the text. The literal is split
      // because a and the letters after it are hex digits, which the escape \x06 would otherwise
      // swallow.
      EXPECT_EQ(std::string(bytes.end() - 7, bytes.end()), std::string("\x09\x08\x07\x06"
                                                                       "abc"))
          << c.name;
    }
  }
}

TEST_F(SaveFileTest, ASavedFileOpensWithWhatWasHeld) {
  setSpectra(3, 6, false);
  const std::vector<double> second = {1e-3, 2e5, -7.25, 0.0, 3.5, 1.0 / 3.0};
  // The count stays 3 after this call, as the check on the reopened file shows. Values such as
  // 1e-3 and 1/3 have no exact float, so this spectrum shows the narrowing to 32 bits.
  document.addSpectrum(1, 6, second.data(), 12);
  document.setComments("saved comment");
  document.setInstrument("inst");
  document.setMethod("method text");
  document.setXUnit(EXUNIT_WAVENUMBERS);
  document.setYUnit(EYUNIT_ABSORBANCE);
  const uint8_t data[] = {0, 255, 1};
  document.setLogData(3, data, "log line\r\n");
  // A copy taken before the save. The reopened header must equal it in every byte, so the held
  // flogoff has to be right before anything is written.
  const spc::HeaderImage heldHeader = document.content().header;
  const std::string path = folder.path("round.spc");
  document.saveFile(path);

  SpectrumDocument again;
  again.openFile(path);
  ASSERT_EQ(again.noOfSpectra(), 3);
  EXPECT_TRUE(again.content().header == heldHeader);
  for (int32_t s = 0; s < 3; ++s) {
    ASSERT_EQ(again.getNoOfPoints(s), 6);
    EXPECT_EQ(again.getZIndex(s), document.getZIndex(s));
    std::vector<double> ax(6), ay(6), bx(6), by(6);
    again.getSpectrumData(s, 6, ax.data(), ay.data());
    document.getSpectrumData(s, 6, bx.data(), by.data());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(ax[i], bx[i]) << s << " " << i;  // X of layout 102: small integers, exact as floats
      // The document holds doubles while the file stores floats, so the held value is narrowed in
      // the same way before an exact comparison.
      EXPECT_EQ(ay[i], static_cast<double>(static_cast<float>(by[i]))) << s << " " << i;
    }
  }
  EXPECT_EQ(again.comments(), "saved comment");
  EXPECT_EQ(again.instrument(), "inst");
  EXPECT_EQ(again.method(), "method text");
  EXPECT_EQ(again.date(), "24/12/2019");
  EXPECT_EQ(again.time(), "13:45");
  EXPECT_EQ(again.xUnit(), EXUNIT_WAVENUMBERS);
  EXPECT_EQ(again.yUnit(), EYUNIT_ABSORBANCE);
  EXPECT_EQ(again.sizeOfLogData(), 3);
  uint8_t back[3] = {};
  again.getLogData(3, back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(data, data + 3));
  EXPECT_EQ(again.logText(), "log line\r\n");
}

// Files of every layout and Y encoding, opened and saved unchanged, come out as they went
// in: integers keep their integers.
TEST_F(SaveFileTest, AnOpenedFileSavedUnchangedIsTheSameFile) {
  struct Case {
    const char* name;
    SpcImage image;
  };
  // The integers 2147483647 and -2147483647 need 31 bits, more than a float's 24, so a detour
  // through float would change them. In the last case the bytes 01 00 80 7F form the float
  // 0x7F800001, a signalling NaN; converting it to double and back can set the quiet bit and give
  // 0x7FC00001.
  const Case cases[] = {
      {"32-bit integers, exponent 10", SpcImage()
                                           .exponent(10)
                                           .points(3)
                                           .range(5.0, 7.0)
                                           .subheader({})
                                           .ints32({-2147483647, 77, 2147483647})
                                           .log({}, "text")},
      {"16-bit integers in a multifile", SpcImage()
                                             .flags(spc::kTsprec | spc::kTmulti)
                                             .points(2)
                                             .spectra(2)
                                             .subheader({.exponent = 1})
                                             .ints16({-32768, 5})
                                             .subheader({.exponent = -2, .index = 1})
                                             .ints16({32767, -5})},
      {"an X array per spectrum", SpcImage()
                                      .flags(spc::kTmulti | spc::kTxvals | spc::kTxyxys)
                                      .exponent(-128)
                                      .spectra(2)
                                      .subheader({.exponent = -128, .points = 1})
                                      .floats({1.0f})
                                      .floats({2.0f})
                                      .subheader({.exponent = -128, .points = 2})
                                      .floats({3.0f, 4.0f})
                                      .floats({5.0f, 6.0f})
                                      .log({1}, "")},
      // A float's bits are kept as they are, a signalling NaN's payload too.
      {"floats with NaN payloads",
       SpcImage().exponent(-128).points(3).range(0.0, 2.0).subheader({}).raw(
           {0x01, 0x00, 0x80, 0x7F, 0x34, 0x12, 0xC0, 0xFF, 0x00, 0x00, 0x80, 0x3F})},
  };
  for (const Case& c : cases) {
    const std::string in = folder.write("in.spc", c.image.bytes());
    const std::string out = folder.path("out.spc");
    document.openFile(in);
    document.saveFile(out);
    // Comparing whole files also covers bytes that no getter returns, such as the unused parts of
    // headers.
    EXPECT_EQ(test_support::readBytes(out), c.image.bytes()) << c.name;
  }
}

TEST_F(SaveFileTest, SaveReplacesAnExistingFileWhole) {
  // The old file is far longer than the new one's 556 bytes, so any tail left from it would show
  // in the size.
  const std::string path = folder.write("old.spc", std::vector<uint8_t>(100000, 0xAB));
  setSpectra(1, 3, true);
  document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"old.spc"});
}

TEST_F(SaveFileTest, FailuresCreateNothingAndChangeNothing) {
  // A directory whose name ends in .spc passes the extension test and fails only when the file is
  // to be put there.
  std::filesystem::create_directory(folder.path("folder.spc"));
  struct Case {
    const char* name;
    // nullopt stands for a null path and has to give the same message as a wrong extension.
    std::optional<std::string> path;
    bool withSpectra;
    const char* message;
  };
  const Case cases[] = {
      {"a .txt name", folder.path("spectrum.txt"), true, message::kNeedsSpcExtension},
      {"a null path", std::nullopt, true, message::kNeedsSpcExtension},
      {"a missing folder", folder.path("missing/spectrum.spc"), true, message::kUnableToOpenFile},
      {"a folder of that name", folder.path("folder.spc"), true, message::kUnableToOpenFile},
      {"no spectra", folder.path("empty.spc"), false, message::kArraysCannotBeFound},
  };
  for (const Case& c : cases) {
    SpectrumDocument d;
    const std::vector<double> values = {1.0, 2.0};
    if (c.withSpectra) d.setSpectrumData(1, 2, values.data(), values.data(), "", "", 0);
    // The log is set even without spectra: a log alone is not enough to save.
    d.setLogData(0, nullptr, "log");
    const spc::Content before = d.content();
    EXPECT_TRUE(failsWith([&] { d.saveFile(c.path); }, c.message)) << c.name;
    // Only the directory made at the start may be listed, so neither a target nor a temporary file
    // was left by this case or an earlier one.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"folder.spc"}) << c.name;
    EXPECT_TRUE(d.content().header == before.header) << c.name;
  }
}

// A full disk part way through: the file that was there stays as it was, the temporary
// file goes again, and so does nothing change in the document.
TEST_F(SaveFileTest, AWriteFailureLeavesTheExistingFileUntouched) {
  const std::vector<uint8_t> original(3000, 0x5A);
  const std::string path = folder.write("kept.spc", original);
  // A log block 100 bytes after the spectra: a save moves it up.
  SpcImage image;
  // One spectrum of 40000 floats, 160000 bytes, makes the file large enough for a write to stop
  // well inside the values.
  image.exponent(-128).points(40000).range(0.0, 1.0).subheader({.exponent = -128});
  image.floats(std::vector<float>(40000, 2.5f))
      .raw(std::vector<uint8_t>(100, 0))
      .log({}, "log text");
  const std::string source = folder.write("source.spc", image.bytes());
  // The spectra end at 160544 and the log in the source starts at 160644. The saved file drops the
  // gap and has 160544 + 64 + 8 = 160616 bytes.
  constexpr int32_t dataEnd = 512 + 32 + 160000;
  constexpr int64_t fileSize = dataEnd + 64 + 8;
  // The budgets stop the write before the first byte, inside the header, right after it, among the
  // Y values, 10 bytes into the log header and one byte before the end.
  for (const int64_t budget : {int64_t{0}, int64_t{100}, int64_t{512}, int64_t{40000},
                               dataEnd + int64_t{10}, fileSize - 1}) {
    // Each pass takes a new document and a new budget, so nothing from the previous failure can
    // affect it.
    SpectrumDocument d(test::faultyOutput(std::make_shared<int64_t>(budget)));
    d.openFile(source);
    EXPECT_TRUE(failsWith([&] { d.saveFile(path); }, message::kUnableToOpenFile)) << budget;
    EXPECT_EQ(test_support::readBytes(path), original) << budget;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"kept.spc", "source.spc"})) << budget;
    // The moved log offset may enter the document only once the write has succeeded. Setting it
    // earlier would leave the document describing a file that was never made.
    EXPECT_EQ(logOffset(d), dataEnd + 100) << budget;
  }
  // With room for every byte the same save succeeds.
  SpectrumDocument d(test::faultyOutput(std::make_shared<int64_t>(fileSize)));
  d.openFile(source);
  d.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path).size(), static_cast<size_t>(fileSize));
  EXPECT_EQ(logOffset(d), dataEnd);
}

// Another opener holds the file: it is not replaced.
TEST_F(SaveFileTest, AFileHeldByAnotherOpenerIsNotReplaced) {
  const std::vector<uint8_t> original(10, 1);
  const std::string path = folder.write("held.spc", original);
  setSpectra(1, 3, true);
  {
    // The handle lives only inside this block. The save after the block succeeds on the same path,
    // which shows that the open handle was the reason for the refusal.
    platform::File held = platform::File::open(path, platform::File::Access::kRead);
    ASSERT_TRUE(held.valid());
    EXPECT_TRUE(failsWith([&] { document.saveFile(path); }, message::kUnableToOpenFile));
  }
  EXPECT_EQ(test_support::readBytes(path), original);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"held.spc"});
  document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
}

// hasLog with neither data bytes nor text: no block, and flogoff 0 in the file and the
// document alike.
TEST_F(SaveFileTest, AnEmptyLogWritesNoBlock) {
  SpcImage image;
  image.exponent(-128).points(1).subheader({.exponent = -128}).floats({1.0f}).logHeader(64, 64, 0);
  document.openFile(folder.write("header-only.spc", image.bytes()));
  // A nonzero offset first, so that the 0 found after the save is known to come from the save.
  ASSERT_NE(logOffset(document), 0);
  const std::string path = folder.path("saved.spc");
  document.saveFile(path);
  std::vector<uint8_t> bytes = test_support::readBytes(path);
  // The source's 64-byte log header is gone: 548 bytes remain of 612.
  ASSERT_EQ(bytes.size(), 512u + 32 + 4);
  EXPECT_EQ(i32At(bytes, h::kFlogoff), 0);
  EXPECT_EQ(logOffset(document), 0);

  setSpectra(1, 2, true);
  // The same rule for a log set through the document rather than read from a file: 0 bytes and an
  // empty text count as no log.
  document.setLogData(0, nullptr, "");
  document.saveFile(path);
  bytes = test_support::readBytes(path);
  EXPECT_EQ(bytes.size(), 512u + 32 + 8);
  EXPECT_EQ(i32At(bytes, h::kFlogoff), 0);
}

// ---- What lies around the file

// Saving leaves every other file beside the target alone: names like the temporaries' but
// not theirs, and temporaries of other files, however old.
TEST_F(SaveFileTest, OtherFilesBesideTheTargetSurvive) {
  const std::string path = folder.write("kept.spc", {1, 2, 3});
  // This machine's tag, a process that does not run and, further down, an age of two hours: as
  // temporaries of kept.spc these would be removed on both grounds. Their survival therefore rests
  // on the name alone.
  const spc::TemporaryName stale{spc::machineTag(), 2147483644u, 7};
  const std::string others[] = {
      "kept.spc.pellix-save",
      ".kept.spc.pellix-save",
      ".kept.spc.pellix-save-",
      ".kept.spc.pellix-save-zz",
      ".kept.spc.pellix-save-0000000A-1-0000000000000001",   // upper case
      ".kept.spc.pellix-save-0000000a-1-00000000000000012",  // one digit more
      ".kept.spc.pellix-save-0000000a--0000000000000001",    // no process
      spc::temporaryFileName("kept.spc", stale) + ".spc",    // more after it
      spc::temporaryFileName("other.spc", stale),            // another file's
      spc::temporaryFileName("kept.spc2", stale),
  };
  for (const std::string& name : others) {
    // Each file holds its own name as content, so a file that was overwritten or swapped with
    // another is noticed.
    folder.write(name, std::vector<uint8_t>(name.begin(), name.end()));
    const std::filesystem::path file = folder.path(name);
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) - std::chrono::hours(2));
  }
  setSpectra(1, 3, true);
  document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
  std::vector<std::string> expected(std::begin(others), std::end(others));
  expected.push_back("kept.spc");
  // The folder's listing comes in sorted order, so the expected names are sorted before the
  // comparison.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.names(), expected);
  for (const std::string& name : others) {
    EXPECT_EQ(test_support::readBytes(folder.path(name)),
              std::vector<uint8_t>(name.begin(), name.end()))
        << name;
  }
}

// Temporaries of this file that earlier saves left: a save removes those whose process has
// ended (this machine's ids alone say so) and those last written an hour ago or more.
TEST_F(SaveFileTest, StaleTemporariesOfTheFileAreRemoved) {
  constexpr uint32_t kNoProcess = 2147483644u;  // above every system's process ids
  const uint32_t self = platform::processId();
  const uint32_t here = spc::machineTag();
  // Flipping bits with a nonzero mask gives a tag that differs from this machine's, whatever that
  // one is.
  const uint32_t elsewhere = here ^ 0x5A5A5A5Au;
  struct Case {
    const char* name;
    spc::TemporaryName parts;
    int hoursOld;
    bool removed;
  };
  // The cases part the two grounds for removal. A process id counts only together with this
  // machine's tag, while age counts for every temporary, even one whose process still runs.
  const Case cases[] = {
      {"its process has ended", {here, kNoProcess, 1}, 0, true},
      {"its process runs", {here, self, 2}, 0, false},
      {"its process runs, an hour old", {here, self, 3}, 1, true},
      {"another machine's, its id unknown here", {elsewhere, kNoProcess, 4}, 0, false},
      {"another machine's, two hours old", {elsewhere, kNoProcess, 5}, 2, true},
  };
  const std::string path = folder.write("target.spc", {9});
  for (const Case& c : cases) {
    const std::string name = spc::temporaryFileName("target.spc", c.parts);
    // The name has to be recognised as a temporary of target.spc; otherwise the files that stay
    // might stay merely because the save did not know them.
    ASSERT_EQ(spc::parseTemporaryFileName("target.spc", name)->unique, c.parts.unique) << c.name;
    const std::filesystem::path file = folder.write(name, std::vector<uint8_t>(1000, 1));
    // The extra minute puts an aged file clearly beyond its full hours, for instance 1 hour and 1
    // minute. With 0 hours nothing is subtracted and the file counts as just written.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                               std::chrono::hours(c.hoursOld) -
                                               std::chrono::minutes(c.hoursOld > 0 ? 1 : 0));
  }
  setSpectra(1, 3, true);
  document.saveFile(path);
  for (const Case& c : cases) {
    const std::string name = spc::temporaryFileName("target.spc", c.parts);
    EXPECT_EQ(std::filesystem::exists(folder.path(name)), !c.removed) << c.name;
  }
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
}

TEST(TemporaryNames, AreTheFilesNameMarkedAndCutWhenLong) {
  const spc::TemporaryName parts{0xABCDEF01u, 4321, 0x0123456789ABCDEFull};
  EXPECT_EQ(spc::temporaryFileName("a.spc", parts),
            ".a.spc.pellix-save-abcdef01-4321-0123456789abcdef");
  // The name has 119 + 2 + 30 + 4 = 155 bytes, with the two bytes of the é at 119 and 120. A cut
  // after 120 bytes would part them, so it falls back to 119.
  const std::string longName = std::string(119, 'x') + "\xC3\xA9" + std::string(30, 'y') + ".spc";
  const std::string cut = spc::temporaryFileName(longName, parts);
  EXPECT_EQ(cut, "." + std::string(119, 'x') +
                     ".pellix-save-abcdef01-4321-0123456789abcdef");  // not inside the é
  // Parsing takes the full file name and has to shorten it in the same way, or the temporaries of
  // long names would never be found again.
  const std::optional<spc::TemporaryName> back = spc::parseTemporaryFileName(longName, cut);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->machine, parts.machine);
  EXPECT_EQ(back->process, parts.process);
  EXPECT_EQ(back->unique, parts.unique);
  // The process number is 2 to the power of 32, one more than 32 bits hold. It has to be refused,
  // not wrapped round to 0.
  EXPECT_FALSE(spc::parseTemporaryFileName(
      "a.spc", ".a.spc.pellix-save-abcdef01-4294967296-0123456789abcdef"));
}

// A file with a second name is written in place: both names see the new content, and a
// write that fails part way puts the old bytes back under both.
TEST_F(SaveFileTest, AHardLinkedFileIsWrittenInPlace) {
  const std::vector<uint8_t> original(5000, 0x33);
  const std::string path = folder.write("linked.spc", original);
  const std::string other = folder.path("other name.spc");
  std::filesystem::create_hard_link(path, other);
  setSpectra(2, 600, true);
  // 512 + 2 * 2432 = 5376 bytes, more than the 5000 already there. With a budget of 5375 the file
  // has grown past its old end when the write fails, so undoing it means cutting the length as
  // well as restoring bytes.
  constexpr int64_t kSize = 512 + 2 * (32 + 4 * 600);
  for (const int64_t budget : {int64_t{0}, int64_t{100}, int64_t{4096}, kSize - 1}) {
    SpectrumDocument d(test::faultyOutput(std::make_shared<int64_t>(budget)));
    d.setSpectrumData(2, 600, x.data(), y.data(), "", "", 0);
    EXPECT_TRUE(failsWith([&] { d.saveFile(path); }, message::kUnableToOpenFile)) << budget;
    EXPECT_EQ(test_support::readBytes(path), original) << budget;
    EXPECT_EQ(test_support::readBytes(other), original) << budget;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"linked.spc", "other name.spc"})) << budget;
  }
  document.saveFile(path);
  const std::vector<uint8_t> saved = test_support::readBytes(path);
  EXPECT_EQ(saved.size(), static_cast<size_t>(kSize));
  EXPECT_EQ(test_support::readBytes(other), saved);
  // Still two names for one file. Replacing it by renaming a temporary would have left this path
  // with a link count of 1 and the other name with the old content.
  EXPECT_EQ(platform::statusOf(path)->links, 2u);
  // Shorter content cuts the file.
  setSpectra(1, 3, true);
  // Saved through the second name this time, to show that either name reaches the same file.
  document.saveFile(other);
  EXPECT_EQ(test_support::readBytes(path).size(), 512u + 32 + 12);
  EXPECT_EQ(test_support::readBytes(other), test_support::readBytes(path));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"linked.spc", "other name.spc"}));
}

}  // namespace
}  // namespace pellix
