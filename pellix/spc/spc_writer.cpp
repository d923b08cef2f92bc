/*
 * Serialises a Content into SPC bytes in one forward pass through a BufferedOutput. writeSpc
 * settles the log offset first, because the header that holds it goes out before the spectra, and
 * patches copies of the header and subheaders so that the caller's content stays as it was.
 * putFloats and putYValues convert doubles in fixed blocks, and writesLog decides both the offset
 * and whether the log block follows, so the two agree.
 */
#include "spc/spc_writer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "coding/little_endian.h"
#include "spc/log_block.h"
#include "spc/y_values.h"

namespace pellix::spc {

namespace {

// Values are encoded a block at a time, between the held doubles and the output's buffer.
constexpr size_t kValuesPerBlock = 4096;

void putFloats(BufferedOutput& out, const std::vector<double>& values) {
  std::array<uint8_t, 4 * kValuesPerBlock> block;
  for (size_t at = 0; at < values.size(); at += kValuesPerBlock) {
    // The last block may be short: 5000 values go out as 4096 and then 904.
    const size_t count = std::min(kValuesPerBlock, values.size() - at);
    for (size_t i = 0; i < count; ++i)
      little_endian::store<float>(block.data() + 4 * i, nearestFloat(values[at + i]));
    out.put(block.data(), 4 * count);
  }
}

void putYValues(BufferedOutput& out, const YValues& values, const YEncoding& encoding) {
  // Values still in the file's bytes and encoding go out as they are.
  if (const uint8_t* stored = values.storedAs(encoding)) {
    out.put(stored, values.size() * encoding.width());
    return;
  }
  std::array<double, kValuesPerBlock> decoded;
  // Sized for the 4-byte encodings; 16-bit values fill half of it.
  std::array<uint8_t, 4 * kValuesPerBlock> block;
  for (size_t at = 0; at < values.size(); at += kValuesPerBlock) {
    const size_t count = std::min(kValuesPerBlock, values.size() - at);
    values.copyTo(at, count, decoded.data());
    encodeYValues(decoded.data(), count, encoding, block.data());
    out.put(block.data(), count * encoding.width());
  }
}

// A log with neither bytes nor text counts as no log, even when hasLog is set and a log header is
// held.
bool writesLog(const Content& content) {
  return content.hasLog && (!content.logBytes.empty() || !content.logText.empty());
}

}  // namespace

std::optional<int32_t> writtenLogOffset(const Content& content) {
  if (!writesLog(content)) return 0;
  const int64_t end = dataEnd(content);
  if (end > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(end);
}

bool writeSpc(const Content& content, OutputFile& file) {
  const std::optional<int32_t> logOffset = writtenLogOffset(content);
  if (!logOffset) return false;

  HeaderImage header = content.header;
  const int32_t layout = layoutFromFlags(header[header::kFtflgs]);
  little_endian::store<int32_t>(header.data() + header::kFlogoff, *logOffset);
  if (layout == kLayoutXPerSpectrum)
    little_endian::store<int32_t>(header.data() + header::kFnpts, 0);

  BufferedOutput out(file);
  out.put(header.data(), header.size());
  if (layout == kLayoutCommonX && !content.spectra.empty())
    putFloats(out, *content.spectra.front().x);
  for (const Spectrum& spectrum : content.spectra) {
    SubheaderImage subheader = spectrum.subheader;
    // Derived from the header and subheader being written, so the values match the exponent a
    // reader finds there. Passing false for oldFormat leaves wordSwapped unset: values held in the
    // swapped order do not match in storedAs and are decoded and encoded anew.
    const YEncoding encoding =
        yEncodingOf(header.data(), subheader.data(), content.multifile, false);
    if (layout == kLayoutXPerSpectrum) {
      little_endian::store<int32_t>(subheader.data() + subheader::kSubnpts,
                                    static_cast<int32_t>(spectrum.points()));
    }
    out.put(subheader.data(), subheader.size());
    if (layout == kLayoutXPerSpectrum) putFloats(out, *spectrum.x);
    putYValues(out, spectrum.y, encoding);
  }
  if (writesLog(content)) {
    out.put(content.logHeader.data(), content.logHeader.size());
    out.put(content.logBytes.data(), content.logBytes.size());
    out.put(content.logText.data(), content.logText.size());
  }
  return out.finish();
}

}  // namespace pellix::spc
