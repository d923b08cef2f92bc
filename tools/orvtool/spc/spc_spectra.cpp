/*
 * Walks an SPC file from its main header through each spectrum's subheader without decoding any Y
 * values. A subheader tells how long its spectrum is, and that length gives the place of the next,
 * so the spectra can only be visited in order. readSpcLayout keeps the running position and the
 * buffer of first bytes; readSubheader serves it from that buffer where it can and from the stream
 * otherwise.
 */
#include "spc/spc_spectra.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>

#include "coding/little_endian.h"
#include "error.h"
#include "files.h"
#include "pellix/spc/spc_layout.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

namespace spc = pellix::spc;
constexpr auto kSubheaderSize = static_cast<int64_t>(spc::kSubheaderSize);
// Read at once from the start: the whole of most files, so that their subheaders need no
// further reads.
constexpr int64_t kFirstRead = 65536;

// The 32 bytes of a subheader at `offset`, from `start` (the file's first bytes) or the
// file; false when the file ends before them.
bool readSubheader(std::istream& stream, std::span<const uint8_t> start, int64_t offset,
                   int64_t fileSize, uint8_t* bytes) {
  // Compared by subtraction so that a large offset cannot overflow a sum; for a file shorter than
  // a subheader the limit is negative and no offset passes.
  if (offset < 0 || offset > fileSize - kSubheaderSize) return false;
  if (offset + kSubheaderSize <= static_cast<int64_t>(start.size())) {
    std::memcpy(bytes, start.data() + offset, kSubheaderSize);
    return true;
  }
  // An earlier read that ran into the file's end leaves the stream failed, and seekg does nothing
  // on a failed stream.
  stream.clear();
  stream.seekg(offset);
  stream.read(reinterpret_cast<char*>(bytes), kSubheaderSize);
  return stream.gcount() == kSubheaderSize;
}

}  // namespace

SpcLayout readSpcLayout(const std::string& path) {
  requireInputFile(path);
  std::ifstream stream;
  // Unbuffered: the first read lands in `start` directly.
  stream.rdbuf()->pubsetbuf(nullptr, 0);
  stream.open(text::filePath(path), std::ios::binary);
  if (!stream) throw ToolError(path + ": cannot be read (no access)");
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kFirstRead);
  stream.read(reinterpret_cast<char*>(buffer.get()), kFirstRead);
  int64_t fileSize = stream.gcount();
  const std::span<const uint8_t> start(buffer.get(), static_cast<size_t>(fileSize));
  // Only a full buffer leaves the size open; a shorter read has already given it.
  if (fileSize == kFirstRead) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    fileSize = static_cast<int64_t>(stream.tellg());
  }
  std::vector<uint8_t> header(
      start.begin(), start.begin() + static_cast<std::ptrdiff_t>(std::min<int64_t>(fileSize, 512)));
  header.resize(spc::kHeaderSize, 0);
  SpcLayout layout{parseSpcHeader(header.data(), fileSize, path), {}};
  const SpcHeader& h = layout.header;
  const bool multifile = (h.ftflgs & spc::kTmulti) != 0;
  const bool ownX = h.layout() == spc::kLayoutXPerSpectrum;
  // An old multifile has no count: its spectra follow one another while they fit.
  const bool walkToEnd = h.oldFormat && multifile;
  const int64_t count = walkToEnd ? INT64_MAX : h.oldFormat ? 1 : h.spectrumCount();
  int64_t cursor = h.oldFormat ? static_cast<int64_t>(spc::kOldHeaderSize)
                               : static_cast<int64_t>(spc::kHeaderSize);
  // The shared X array lies between the header and the first subheader: 100 points move the cursor
  // on by 400 bytes.
  if (h.layout() == spc::kLayoutCommonX) cursor += 4 * int64_t{h.fnpts};
  // The count is the file's own claim, or INT64_MAX, so the reservation is held to what the file's
  // size allows and to 1,048,576 entries.
  layout.spectra.reserve(static_cast<size_t>(
      std::clamp<int64_t>(std::min(count, h.fileSize / kSubheaderSize + 1), 0, 1 << 20)));
  uint8_t subheader[kSubheaderSize];
  for (int64_t s = 0; s < count; ++s) {
    // The old header's last 32 bytes are the first spectrum's subheader.
    const bool given = h.oldFormat && s == 0;
    const int64_t at = given ? static_cast<int64_t>(spc::old_header::kFirstSubheader) : cursor;
    bool fits = false, noPoints = false;
    int64_t points = 0, end = cursor;
    if (readSubheader(stream, start, at, h.fileSize, subheader)) {
      points = ownX ? little_endian::load<int32_t>(subheader + spc::subheader::kSubnpts)
                    : int64_t{h.fnpts};
      const int8_t exponent = static_cast<int8_t>(multifile ? subheader[spc::subheader::kSubexp]
                                                            : static_cast<uint8_t>(h.fexp));
      const int64_t width =
          exponent == spc::kFloatExponent || (h.ftflgs & spc::kTsprec) == 0 ? 4 : 2;
      // With its own X and 4-byte values, a spectrum of 100 points at 512 ends at 512 + 32 + 400 +
      // 400 = 1344. The old header's first subheader lies before the cursor and adds nothing.
      end = cursor + (given ? 0 : kSubheaderSize) + (ownX ? 4 * points : 0) + width * points;
      noPoints = points < 1;
      fits = !noPoints && end <= h.fileSize;
    }
    if (!fits) {
      // Running out of room is the normal end of an old multifile, but its first spectrum must be
      // whole.
      if (walkToEnd && s > 0) break;
      throw ToolError(
          path + ": spectrum " + std::to_string(s) +
          (noPoints ? " has no points"
                    : " does not fit in the file's " + std::to_string(h.fileSize) + " bytes"));
    }
    layout.spectra.push_back({little_endian::load<float>(subheader + spc::subheader::kSubtime),
                              static_cast<int>(points)});
    cursor = end;
  }
  return layout;
}

}  // namespace orvtool
