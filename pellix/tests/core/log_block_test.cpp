// Where the log block goes, and the log header that describes it.
#include <gtest/gtest.h>

#include <memory>

#include "coding/little_endian.h"
#include "spc/log_block.h"

namespace pellix::spc {
namespace {

// Checks the sizes and offsets computed for a log block that follows the spectra. One group of
// tests reads the fields of a freshly made log header; the other builds a Content by hand,
// computes where its data ends and expects the header's log offset to match that end. The sums are
// written out by part: 512 bytes of header, 32 for each subheader, then the values.
int32_t field(const LogHeaderImage& h, size_t offset) {
  return little_endian::load<int32_t>(h.data() + offset);
}

// The exponent is stored as a raw byte, so -128, which marks float values, becomes 0x80.
Spectrum spectrumOf(size_t points, int8_t exponent) {
  Spectrum s;
  s.x = std::make_shared<const std::vector<double>>(points, 1.0);
  s.y = spc::YValues(std::vector<double>(points, 0.0));
  s.subheader[subheader::kSubexp] = static_cast<uint8_t>(exponent);
  return s;
}

TEST(LogBlock, LogHeaderDescribesDataThenText) {
  const LogHeaderImage h = makeLogHeader(4, 3);
  // 64 bytes of log header + 4 of data + 3 of text = 71; the text starts at 64 + 4 = 68.
  EXPECT_EQ(field(h, log_header::kLogsizd), 71);
  EXPECT_EQ(field(h, log_header::kLogsizm), 4096);
  EXPECT_EQ(field(h, log_header::kLogtxto), 68);
  EXPECT_EQ(field(h, log_header::kLogbins), 4);
  EXPECT_EQ(field(h, log_header::kLogdsks), 0);
  for (size_t i = log_header::kLogspar; i < kLogHeaderSize; ++i) EXPECT_EQ(h[i], 0);
}

TEST(LogBlock, LogsizmRoundsUpToWholeUnitsOf4096) {
  // 64 + 4032 fills one unit exactly and must not spill into a second; one byte more makes 4097
  // and needs 8192.
  EXPECT_EQ(field(makeLogHeader(0, 4096 - 64), log_header::kLogsizm), 4096);
  EXPECT_EQ(field(makeLogHeader(0, 4097 - 64), log_header::kLogsizm), 8192);
  EXPECT_EQ(field(makeLogHeader(0, 0), log_header::kLogsizm), 4096);
}

TEST(LogBlock, DataEndCountsHeaderCommonXSubheadersAndValues) {
  Content c;
  c.spectra.push_back(spectrumOf(5, -128));
  c.spectra.push_back(spectrumOf(5, 0));
  // Without flags no x values are stored, and 5 values of 4 bytes take 20.
  EXPECT_EQ(dataEnd(c), 512 + 2 * (32 + 20));
  c.header[header::kFtflgs] = kTxvals;
  EXPECT_EQ(dataEnd(c), 512 + 20 + 2 * (32 + 20));
  c.header[header::kFtflgs] = kTxvals | kTsprec;
  // With kTsprec integers shrink to 2 bytes, so both spectra take 10, although the first one's own
  // exponent says float.
  c.header[header::kFexp] = 3;  // not a multifile: every spectrum has the header's exponent
  EXPECT_EQ(dataEnd(c), 512 + 20 + 2 * (32 + 10));
  c.multifile = true;  // each its own: floats stay 4 bytes, integers are 2
  EXPECT_EQ(dataEnd(c), 512 + 20 + (32 + 20) + (32 + 10));
  // Each spectrum now carries its own 20 bytes of x, and the shared x array is gone. Dropping
  // kTsprec brings all values back to 4 bytes.
  c.header[header::kFtflgs] = kTxvals | kTxyxys;
  EXPECT_EQ(dataEnd(c), 512 + 2 * (32 + 20 + 20));
}

TEST(LogBlock, UpdateLogOffsetOnlyMovesAnExistingLog) {
  Content c;
  c.spectra.push_back(spectrumOf(3, -128));
  // An arbitrary value shows that the offset is left untouched while there is neither log text nor
  // log data.
  little_endian::store<int32_t>(c.header.data() + header::kFlogoff, 777);
  updateLogOffset(c);
  EXPECT_EQ(little_endian::load<int32_t>(c.header.data() + header::kFlogoff), 777);
  c.logText = "x";
  updateLogOffset(c);
  EXPECT_EQ(little_endian::load<int32_t>(c.header.data() + header::kFlogoff), 512 + 32 + 12);
  c.logText.clear();
  // Data without text counts as a log too.
  c.logBytes = {1};
  c.spectra.push_back(spectrumOf(3, -128));
  updateLogOffset(c);
  EXPECT_EQ(little_endian::load<int32_t>(c.header.data() + header::kFlogoff), 512 + 2 * (32 + 12));
}

}  // namespace
}  // namespace pellix::spc
