// The log members: size, data, text, and replacing them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "support/expect_failure.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;
namespace lh = spc::log_header;

// Exercises the log through the document: setting, replacing, reading and clearing it, and loading
// it from a file. A call to setLogData replaces data and text together and rebuilds the log
// header, whose raw fields are compared with the values the public members return. The log offset
// lives in the main header instead and depends on how many bytes the spectra take.
int32_t logField(const SpectrumDocument& d, size_t offset) {
  return little_endian::load<int32_t>(d.content().logHeader.data() + offset);
}
int32_t logOffset(const SpectrumDocument& d) {
  return little_endian::load<int32_t>(d.content().header.data() + spc::header::kFlogoff);
}

TEST(LogMembers, SetLogDataFillsTheLogHeader) {
  SpectrumDocument d;
  const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  d.setLogData(4, bytes, "abc");
  EXPECT_TRUE(d.content().hasLog);
  EXPECT_EQ(logField(d, lh::kLogsizd), 71);
  EXPECT_EQ(logField(d, lh::kLogsizm), 4096);
  EXPECT_EQ(logField(d, lh::kLogtxto), 68);
  EXPECT_EQ(logField(d, lh::kLogbins), 4);
  EXPECT_EQ(logField(d, lh::kLogdsks), 0);
  EXPECT_EQ(d.sizeOfLogData(), 4);
  uint8_t out[4] = {};
  d.getLogData(4, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(bytes, bytes + 4));
  EXPECT_EQ(d.logText(), "abc");
}

TEST(LogMembers, LogsizmIsAWholeNumberOf4096) {
  SpectrumDocument d;
  const std::vector<uint8_t> bytes(4096, 7);
  // 64 + 4032 bytes fill one unit of 4096 exactly; the one character added below makes 4097 and
  // doubles the size.
  d.setLogData(4096 - 64, bytes.data(), "");
  EXPECT_EQ(logField(d, lh::kLogsizm), 4096);
  d.setLogData(4096 - 64, bytes.data(), "x");
  EXPECT_EQ(logField(d, lh::kLogsizm), 8192);
}

TEST(LogMembers, TheLogFollowsTheSpectra) {
  SpectrumDocument d;
  const double x[] = {1, 2, 3}, y[] = {4, 5, 6};
  d.setSpectrumData(2, 3, x, y, "1:00", "1/1/2000", 0);
  d.setLogData(0, nullptr, "text");
  // Evenly spaced x values need no array, so only the two spectra count, each with 32 bytes of
  // subheader and 3 floats: 512 + 88 = 600.
  EXPECT_EQ(logOffset(d), 512 + 2 * (32 + 12));
  // The steps 1 and 2 differ, so the x values must be stored, which adds 3 * 4 = 12 bytes ahead of
  // the single spectrum.
  const double uneven[] = {1, 2, 4};
  d.setSpectrumData(1, 3, uneven, y, "1:00", "1/1/2000", 0);
  const uint8_t one[] = {9};
  d.setLogData(1, one, "");
  EXPECT_EQ(logOffset(d), 512 + 12 + 32 + 12);
}

TEST(LogMembers, AnEmptyLogHoldsNothingAndPointsNowhere) {
  SpectrumDocument d;
  const uint8_t bytes[] = {1};
  d.setLogData(1, bytes, "t");
  // A non-null pointer with a count of 0 still means no data. The log set before must be dropped,
  // not merged.
  d.setLogData(0, bytes, "");
  EXPECT_EQ(d.sizeOfLogData(), 0);
  EXPECT_EQ(d.logText(), "");
  EXPECT_TRUE(d.content().logBytes.empty());
  EXPECT_TRUE(d.content().logText.empty());
  EXPECT_EQ(logOffset(d), 0);
  // The log header still counts its own 64 bytes, although the offset in the main header is back
  // to 0.
  EXPECT_EQ(logField(d, lh::kLogsizd), 64);
}

// A negative count, or a positive one without data, is refused and changes nothing.
TEST(LogMembers, SetLogDataRefusesCountsItsDataCannotHave) {
  SpectrumDocument d;
  const uint8_t bytes[] = {1, 2};
  d.setLogData(2, bytes, "kept");
  // Copied before the refused calls, so that each one is compared with the state it must leave
  // alone.
  const spc::Content before = d.content();
  struct Case {
    int32_t count;
    const uint8_t* data;
  };
  // INT32_MIN is the extreme negative count, and {-3, nullptr} shows that a missing pointer does
  // not excuse a negative one.
  const Case cases[] = {{-1, bytes}, {-3, nullptr}, {INT32_MIN, bytes}, {1, nullptr}, {2, nullptr}};
  for (const Case& c : cases) {
    EXPECT_TRUE(failsWith([&] { d.setLogData(c.count, c.data, "new"); }, message::kLogDataSize))
        << c.count;
    EXPECT_EQ(d.sizeOfLogData(), 2) << c.count;
    EXPECT_EQ(d.logText(), "kept") << c.count;
    EXPECT_TRUE(d.content().logHeader == before.logHeader) << c.count;
    EXPECT_EQ(d.content().logBytes, before.logBytes) << c.count;
  }
  // No data for no bytes is no data bytes.
  d.setLogData(0, nullptr, "text");
  EXPECT_EQ(d.sizeOfLogData(), 0);
  // With no data in between, the text starts right behind the 64-byte log header.
  EXPECT_EQ(logField(d, lh::kLogtxto), 64);
}

TEST(LogMembers, GetLogDataChecksItsArguments) {
  SpectrumDocument d;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  d.setLogData(5, bytes, "");
  uint8_t out[8];
  // The two bad arguments have different messages: a negative count is a size error, a null buffer
  // for a positive count a parameter error.
  EXPECT_TRUE(failsWith([&] { d.getLogData(-1, out); }, message::kLogDataSize));
  EXPECT_TRUE(failsWith([&] { d.getLogData(5, nullptr); }, message::kLogDataParameter));
  d.getLogData(0, nullptr);  // nothing to copy
  // A smaller buffer receives the first bytes; a larger one keeps what is beyond the data.
  std::fill(std::begin(out), std::end(out), uint8_t{0xEE});
  d.getLogData(2, out);
  // The third byte still has its fill value, so no more than the requested 2 bytes were written.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 2, 0xEE}));
  // Asking for 8 of 5 bytes is no error; the caller learns the true length from sizeOfLogData.
  d.getLogData(8, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
}

TEST(LogMembers, AFileWithoutALogHasNone) {
  test::SpcImage image;
  image.exponent(-128).points(1).subheader({}).floats({1.0f});
  test_support::TempFolder folder;
  SpectrumDocument d;
  d.openFile(folder.write("nolog.spc", image.bytes()));
  EXPECT_EQ(d.sizeOfLogData(), 0);
  EXPECT_EQ(d.logText(), "");
  EXPECT_FALSE(d.content().hasLog);
}

TEST(LogMembers, TheLogOfAFileIsReadWithItsData) {
  test::SpcImage image;
  image.exponent(-128).points(1).subheader({}).floats({1.0f}).log({5, 6, 7},
                                                                  "Line 1\r\nLine 2\r\n");
  test_support::TempFolder folder;
  SpectrumDocument d;
  d.openFile(folder.write("log.spc", image.bytes()));
  EXPECT_EQ(d.sizeOfLogData(), 3);
  uint8_t out[3];
  d.getLogData(3, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{5, 6, 7}));
  EXPECT_EQ(d.logText(), "Line 1\r\nLine 2\r\n");
  // One point stored as a float takes 4 bytes, so the log follows at 548.
  EXPECT_EQ(logOffset(d), 512 + 32 + 4);
}

TEST(LogMembers, TextWithANulIsShownUpToIt) {
  SpectrumDocument d;
  // The length is given because a string built from the bare literal would end at the NUL.
  d.setLogData(0, nullptr, std::string("ab\0cd", 5));
  EXPECT_EQ(d.logText(), "ab");
  // The header counts all 5 characters, 64 + 5 = 69, although reading the text stops after 2.
  EXPECT_EQ(logField(d, lh::kLogsizd), 69);
}

}  // namespace
}  // namespace pellix
