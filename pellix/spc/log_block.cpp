/*
 * Works out where the log block falls behind the spectra and fills in the sizes of its header,
 * summing in 64 bits and narrowing only on storing.
 */
#include "spc/log_block.h"

#include "coding/little_endian.h"
#include "spc/y_values.h"

namespace pellix::spc {

namespace {

void storeSize(uint8_t* p, int64_t value) {
  // Only the low 32 bits survive: 4294967296 would be stored as 0.
  little_endian::store<uint32_t>(p, static_cast<uint32_t>(value));
}

}  // namespace

int64_t dataEnd(const Content& content) {
  const uint8_t* header = content.header.data();
  const int32_t layout = layoutFromFlags(header[header::kFtflgs]);
  int64_t end = static_cast<int64_t>(kHeaderSize);
  // The shared X array counts once, at 4 bytes a point, sized by the first spectrum.
  if (layout == kLayoutCommonX && !content.spectra.empty())
    end += 4 * static_cast<int64_t>(content.spectra[0].points());
  for (const Spectrum& spectrum : content.spectra) {
    const YEncoding encoding =
        yEncodingOf(header, spectrum.subheader.data(), content.multifile, false);
    const auto points = static_cast<int64_t>(spectrum.points());
    end += static_cast<int64_t>(kSubheaderSize) + points * static_cast<int64_t>(encoding.width());
    if (layout == kLayoutXPerSpectrum) end += 4 * points;
  }
  return end;
}

// The offset follows from the layout flags, point counts and Y encodings, so it goes stale when
// these change afterwards.
void updateLogOffset(Content& content) {
  if (content.logBytes.empty() && content.logText.empty()) return;
  storeSize(content.header.data() + header::kFlogoff, dataEnd(content));
}

LogHeaderImage makeLogHeader(int64_t dataBytes, int64_t textBytes) {
  LogHeaderImage image{};
  const int64_t size = static_cast<int64_t>(kLogHeaderSize) + dataBytes + textBytes;
  // Adding one less than the unit rounds up but keeps exact multiples: 4096 stays 4096, 4097
  // becomes 8192.
  const int64_t rounded = (size + kLogSizeUnit - 1) / kLogSizeUnit * kLogSizeUnit;
  storeSize(image.data() + log_header::kLogsizd, size);
  storeSize(image.data() + log_header::kLogsizm, rounded);
  storeSize(image.data() + log_header::kLogtxto, static_cast<int64_t>(kLogHeaderSize) + dataBytes);
  storeSize(image.data() + log_header::kLogbins, dataBytes);
  return image;
}

int32_t logDataSize(const Content& content) {
  return little_endian::load<int32_t>(content.logHeader.data() + log_header::kLogbins);
}

}  // namespace pellix::spc
