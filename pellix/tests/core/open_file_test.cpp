// OpenFile through the document: paths, the file system, what a failure leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "platform/platform.h"
#include "spc/spc_layout.h"
#include "support/expect_failure.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;
using test::SpcImage;

// Opens files through the document and checks both what is loaded and what is left after a
// failure. The spectra come from a small multifile image built here, whose values differ by
// spectrum so that a mix-up would show. Failures fall into two groups: a null path or a wrong
// extension is refused before anything changes, whereas a path that passes those tests discards
// the old spectra and log even if the file then can't be opened or read. Most tests therefore load
// a good file first, to have something to keep or lose.
SpcImage threeSpectra() {
  SpcImage image;
  image.flags(spc::kTmulti).exponent(-128).points(2).range(1.0, 2.0).spectra(3).units(13, 128);
  image.text(spc::header::kFcmnt.offset, "first file");
  for (int s = 0; s < 3; ++s) {
    image.subheader(
        {.exponent = -128, .index = static_cast<uint16_t>(s), .z = static_cast<float>(s)});
    image.floats({static_cast<float>(s), static_cast<float>(10 * s)});
  }
  return image.log({1, 2}, "log");
}

// Each test gets a new fixture, so no document or file carries over from one test to the next.
class OpenFileTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
  SpectrumDocument document;
};

TEST_F(OpenFileTest, OpensAFileAndTakesItsUnits) {
  const std::string path = folder.write("three.spc", threeSpectra().bytes());
  // Set to something other than the initial EDATA_RAMAN, so that a reset on opening would be
  // noticed too.
  document.setDataType(EDATA_FTIR);
  document.openFile(path);
  EXPECT_EQ(document.noOfSpectra(), 3);
  EXPECT_EQ(document.getNoOfPoints(2), 2);
  EXPECT_EQ(document.getZIndex(2), 2);
  EXPECT_EQ(document.xUnit(), EXUNIT_RAMANSHIFT);
  EXPECT_EQ(document.yUnit(), EYUNIT_TRANSMISSION);
  EXPECT_EQ(document.dataType(), EDATA_FTIR);  // not taken from the file
  EXPECT_EQ(document.comments(), "first file");
  EXPECT_EQ(document.sizeOfLogData(), 2);
  EXPECT_EQ(document.logText(), "log");
  double x[2], y[2];
  document.getSpectrumData(2, 2, x, y);
  // The x values are not in the file; the range 1.0 to 2.0 over 2 points gives 1.0 and 2.0.
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 2.0);
  // Spectrum 2 was written as {2, 20}, so 20 shows that the right spectrum was returned.
  EXPECT_EQ(y[1], 20.0);
}

TEST_F(OpenFileTest, UnitCodesOutsideTheTablesGiveArbitraryXAndCountsY) {
  SpcImage image;
  image.exponent(-128).points(1).units(99, 3).subheader({}).floats({1.0f});
  // A different unit beforehand shows that an unknown code overwrites the old unit rather than
  // leaving it.
  document.setXUnit(EXUNIT_MICRONS);
  document.openFile(folder.write("units.spc", image.bytes()));
  EXPECT_EQ(document.xUnit(), EXUNIT_ARBITRARY);
  EXPECT_EQ(document.yUnit(), EYUNIT_COUNTS);
}

TEST_F(OpenFileTest, ANullPathIsAMissingFileAndChangesNothing) {
  document.openFile(folder.write("three.spc", threeSpectra().bytes()));
  EXPECT_TRUE(failsWith([&] { document.openFile(std::nullopt); }, message::kFileDoesNotExist));
  EXPECT_EQ(document.noOfSpectra(), 3);
}

TEST_F(OpenFileTest, APathWithoutTheSpcExtensionChangesNothing) {
  document.openFile(folder.write("three.spc", threeSpectra().bytes()));
  // "sp" and the empty string are shorter than the extension, so the comparison must cope with a
  // name that has fewer than three characters.
  for (const char* name : {"file.spx", "file.txt", "sp", ""}) {
    EXPECT_TRUE(
        failsWith([&] { document.openFile(std::string(name)); }, message::kNeedsSpcExtension))
        << name;
  }
  EXPECT_EQ(document.noOfSpectra(), 3);
  EXPECT_EQ(document.logText(), "log");
}

TEST_F(OpenFileTest, TheExtensionTestIgnoresCaseAndNeedsNoDot) {
  const std::vector<uint8_t> bytes = threeSpectra().bytes();
  // The last three characters decide, so "nodotspc" passes without a dot.
  for (const char* name : {"upper.SPC", "mixed.sPc", "nodotspc"}) {
    document.openFile(folder.write(name, bytes));
    EXPECT_EQ(document.noOfSpectra(), 3) << name;
  }
}

TEST_F(OpenFileTest, AFileThatCannotBeOpenedLeavesNoSpectraButTheHeader) {
  document.openFile(folder.write("three.spc", threeSpectra().bytes()));
  // Changed after loading, to show that the header in memory survives, edits included, and not a
  // fresh copy from the file.
  document.setInstrument("kept");
  // The name passes the extension test, so the failure comes from the attempt to open it, by which
  // time the spectra and the log are gone.
  EXPECT_TRUE(failsWith([&] { document.openFile(folder.path("missing.spc")); },
                        message::kUnableToOpenFile));
  EXPECT_EQ(document.noOfSpectra(), 0);
  EXPECT_EQ(document.sizeOfLogData(), 0);
  EXPECT_EQ(document.logText(), "");
  EXPECT_EQ(document.comments(), "first file");
  EXPECT_EQ(document.instrument(), "kept");
  EXPECT_EQ(document.xUnit(), EXUNIT_RAMANSHIFT);
}

TEST_F(OpenFileTest, AFolderIsNoFile) {
  const std::string path = folder.path("folder.spc");
  // A folder named like a spectrum file gets past the extension test and must be refused on
  // opening.
  std::filesystem::create_directory(path);
  EXPECT_TRUE(failsWith([&] { document.openFile(path); }, message::kUnableToOpenFile));
}

TEST_F(OpenFileTest, AFileHeldByAnotherOpenerCannotBeOpened) {
  const std::string path = folder.write("held.spc", threeSpectra().bytes());
  {
    // Even a holder that just reads shuts out a second reader. The inner block ends its life,
    // which lets the same path open afterwards.
    platform::File holder = platform::File::open(path, platform::File::Access::kRead);
    ASSERT_TRUE(holder.valid());
    EXPECT_TRUE(failsWith([&] { document.openFile(path); }, message::kUnableToOpenFile));
  }
  document.openFile(path);
  EXPECT_EQ(document.noOfSpectra(), 3);
}

TEST_F(OpenFileTest, AFileThatAnnouncesMoreThanItHoldsIsRefusedAndLeavesNoSpectra) {
  document.openFile(folder.write("three.spc", threeSpectra().bytes()));
  SpcImage cut = threeSpectra();
  // The cut falls at byte 588: the first spectrum is whole, the second has its subheader and one
  // of its two floats. The whole file is refused; the intact first spectrum is not kept.
  cut.truncate(512 + 32 + 8 + 32 + 4);
  EXPECT_TRUE(failsWith([&] { document.openFile(folder.write("cut.spc", cut.bytes())); },
                        message::kArraysCanNotBeFound));
  EXPECT_EQ(document.noOfSpectra(), 0);
  EXPECT_EQ(document.sizeOfLogData(), 0);
  // Null buffers are passed because the missing spectrum must be reported before anything is
  // copied.
  EXPECT_TRUE(failsWith([&] { document.getSpectrumData(0, 2, nullptr, nullptr); },
                        message::kArraysCanNotBeFound));
}

TEST_F(OpenFileTest, FilesOfAnotherFormatAreRefused) {
  // At 1024 bytes the file is longer than the 512-byte header, so its content and not a lack of
  // length must lead to the refusal. The empty file below covers the other case.
  std::vector<uint8_t> ole(1024, 0);
  const uint8_t magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(magic), std::end(magic), ole.begin());
  EXPECT_TRUE(failsWith([&] { document.openFile(folder.write("ole.spc", ole)); },
                        message::kArraysCanNotBeFound));
  EXPECT_TRUE(failsWith([&] { document.openFile(folder.write("empty.spc", {})); },
                        message::kArraysCanNotBeFound));
}

TEST_F(OpenFileTest, OpeningDiscardsTheLogOfTheEarlierFile) {
  document.openFile(folder.write("three.spc", threeSpectra().bytes()));
  // The second file has no log of its own, so a log found afterwards could come from the first
  // file alone.
  SpcImage plain;
  plain.exponent(-128).points(1).subheader({}).floats({1.0f});
  document.openFile(folder.write("plain.spc", plain.bytes()));
  EXPECT_EQ(document.noOfSpectra(), 1);
  EXPECT_EQ(document.sizeOfLogData(), 0);
  EXPECT_EQ(document.logText(), "");
  EXPECT_FALSE(document.content().hasLog);
}

TEST_F(OpenFileTest, TheLogTextEndsAtItsFirstNul) {
  SpcImage image;
  image.exponent(-128).points(1).subheader({}).floats({1.0f}).log({},
                                                                  std::string("shown\0hidden", 12));
  document.openFile(folder.write("text-with-nul.spc", image.bytes()));
  EXPECT_EQ(document.logText(), "shown");
  // 5 characters + the NUL + 6 characters = 12; the cut at the NUL is made when the text is read
  // out, not when the file is loaded.
  EXPECT_EQ(document.content().logText.size(), 12u);  // held whole, for writing back
}

}  // namespace
}  // namespace pellix
