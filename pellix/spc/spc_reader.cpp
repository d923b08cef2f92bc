#include "spc/spc_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/failure.h"
#include "coding/little_endian.h"
#include "spc/y_values.h"

namespace pellix::spc {

namespace {

[[noreturn]] void refuse() { throw Failure(message::kArraysCanNotBeFound); }

// A read position in the file image. Taking bytes never passes the end of the image.
class Cursor {
 public:
  Cursor(std::span<const uint8_t> file, uint64_t position) : file_(file), position_(position) {}

  // The next `count` bytes, or null (and nothing taken) when fewer remain.
  const uint8_t* take(uint64_t count) {
    if (position_ > file_.size() || count > file_.size() - position_) return nullptr;
    const uint8_t* bytes = file_.data() + position_;
    position_ += count;
    return bytes;
  }

  uint64_t remaining() const { return position_ < file_.size() ? file_.size() - position_ : 0; }

 private:
  std::span<const uint8_t> file_;
  uint64_t position_;
};

// The bytes of [from, from + count) that lie inside the file (none when count <= 0).
std::span<const uint8_t> clip(std::span<const uint8_t> file, int64_t from, int64_t count) {
  const auto size = static_cast<int64_t>(file.size());
  if (count <= 0 || from < 0 || from >= size) return {};
  return file.subspan(static_cast<size_t>(from), static_cast<size_t>(std::min(count, size - from)));
}

// What all spectra of a file share.
struct Frame {
  const uint8_t* header = nullptr;
  bool multifile = false;
  bool oldFormat = false;
  int32_t layout = kLayoutEvenX;
  int64_t points = 0;                                  // fnpts, layouts 101 and 102
  std::shared_ptr<const std::vector<double>> sharedX;  // layouts 101 and 102
  std::shared_ptr<const FileImage> image;              // where the Y values stay
};

std::vector<double> evenX(double first, double last, int64_t points) {
  std::vector<double> x(static_cast<size_t>(points));
  x.front() = first;
  x.back() = last;  // a single point's one X value is the last X
  if (points > 2) {
    // The divisor is taken as an unsigned 32-bit integer, as the format's readers do.
    const double step = (last - first) / static_cast<double>(static_cast<uint32_t>(points - 1));
    for (int64_t j = 1; j < points - 1; ++j)
      x[static_cast<size_t>(j)] = first + static_cast<double>(j) * step;
  }
  return x;
}

std::shared_ptr<const std::vector<double>> floatArray(const uint8_t* bytes, int64_t count) {
  auto x = std::make_shared<std::vector<double>>(static_cast<size_t>(count));
  for (size_t i = 0; i < x->size(); ++i) (*x)[i] = little_endian::load<float>(bytes + 4 * i);
  return x;
}

// One spectrum at the cursor: its subheader (unless `givenSubheader`, the old header's
// copy, stands for it), its X array in layout 103, its Y values. nullopt, with the cursor
// where it was, when it has no points or its bytes are not all there; nothing is allocated
// before every byte it needs is known to be there.
std::optional<Spectrum> readSpectrum(Cursor& cursor, const Frame& frame,
                                     const uint8_t* givenSubheader) {
  Cursor probe = cursor;
  const uint8_t* subheader =
      givenSubheader != nullptr ? givenSubheader : probe.take(kSubheaderSize);
  if (subheader == nullptr) return std::nullopt;
  const YEncoding encoding = yEncodingOf(frame.header, subheader, frame.multifile, frame.oldFormat);
  const bool ownX = frame.layout == kLayoutXPerSpectrum;
  const int64_t points =
      ownX ? little_endian::load<int32_t>(subheader + subheader::kSubnpts) : frame.points;
  if (points < 1) return std::nullopt;
  const uint8_t* xBytes = ownX ? probe.take(4 * static_cast<uint64_t>(points)) : nullptr;
  if (ownX && xBytes == nullptr) return std::nullopt;
  const uint8_t* yBytes = probe.take(static_cast<uint64_t>(points) * encoding.width());
  if (yBytes == nullptr) return std::nullopt;

  Spectrum spectrum;
  std::memcpy(spectrum.subheader.data(), subheader, kSubheaderSize);
  spectrum.x = ownX ? floatArray(xBytes, points) : frame.sharedX;
  spectrum.y = YValues(frame.image, yBytes, static_cast<size_t>(points), encoding);
  cursor = probe;
  return spectrum;
}

void copyField(HeaderImage& header, TextField to, const uint8_t* file, TextField from) {
  std::memcpy(header.data() + to.offset, file + from.offset, std::min(to.width - 1, from.width));
}

// The old 256-byte header as a new-form header. Fields the old form lacks are zero; fnsub
// is set once the spectra are counted, and there is no log block (flogoff 0).
HeaderImage convertOldHeader(const uint8_t* file) {
  namespace o = old_header;
  HeaderImage header{};
  uint8_t* h = header.data();
  h[header::kFtflgs] = file[o::kFlags];
  h[header::kFversn] = kVersionNew;
  h[header::kFexp] = file[o::kExponent];  // the low byte of the old 16-bit exponent
  const double points = static_cast<double>(little_endian::load<float>(file + o::kPoints)) + 0.5;
  if (!(points >= 1.0 && points < 2147483648.0)) refuse();
  little_endian::store<int32_t>(h + header::kFnpts, static_cast<int32_t>(points));
  little_endian::store<double>(h + header::kFfirst, little_endian::load<float>(file + o::kFirst));
  little_endian::store<double>(h + header::kFlast, little_endian::load<float>(file + o::kLast));
  h[header::kFxtype] = file[o::kXType];
  h[header::kFytype] = file[o::kYType];
  little_endian::store<uint32_t>(
      h + header::kFdate, packDate(little_endian::load<uint16_t>(file + o::kYear), file[o::kMonth],
                                   file[o::kDay], file[o::kHour], file[o::kMinute]));
  copyField(header, header::kFres, file, o::kResolution);
  little_endian::store<uint16_t>(h + header::kFpeakpt,
                                 little_endian::load<uint16_t>(file + o::kPeakPoint));
  copyField(header, header::kFcmnt, file, o::kComment);
  copyField(header, header::kFcatxt, file, o::kLabels);
  return header;
}

// The log block at `offset`, read as far as the file goes. The held log header is the
// file's, with logbins, logtxto and logsizd describing the bytes actually held (the text
// then directly follows the data, and a disk area between them is not held).
void readLogBlock(std::span<const uint8_t> file, int32_t offset, Content& content) {
  const std::span<const uint8_t> headerBytes =
      clip(file, offset, static_cast<int64_t>(kLogHeaderSize));
  content.logHeader.fill(0);
  std::copy(headerBytes.begin(), headerBytes.end(), content.logHeader.begin());
  uint8_t* log = content.logHeader.data();
  const int64_t bins = little_endian::load<int32_t>(log + log_header::kLogbins);
  const int64_t size = little_endian::load<int32_t>(log + log_header::kLogsizd);
  const int64_t textOffset = little_endian::load<int32_t>(log + log_header::kLogtxto);

  const std::span<const uint8_t> data =
      clip(file, offset + static_cast<int64_t>(kLogHeaderSize), bins);
  content.logBytes.assign(data.begin(), data.end());
  // The text runs from logtxto to the end of the block, logsizd; it never starts inside
  // the log header.
  if (textOffset >= static_cast<int64_t>(kLogHeaderSize)) {
    const std::span<const uint8_t> text = clip(file, offset + textOffset, size - textOffset);
    content.logText.assign(text.begin(), text.end());
  }

  const auto heldData = static_cast<int64_t>(content.logBytes.size());
  const auto heldText = static_cast<int64_t>(content.logText.size());
  const int64_t heldTextOffset = static_cast<int64_t>(kLogHeaderSize) + heldData;
  const int64_t heldSize = heldTextOffset + heldText;
  if (textOffset != heldTextOffset) little_endian::store<uint32_t>(log + log_header::kLogdsks, 0);
  little_endian::store<int32_t>(log + log_header::kLogbins, static_cast<int32_t>(heldData));
  little_endian::store<int32_t>(log + log_header::kLogtxto, static_cast<int32_t>(heldTextOffset));
  little_endian::store<int32_t>(log + log_header::kLogsizd, static_cast<int32_t>(heldSize));
  if (little_endian::load<int32_t>(log + log_header::kLogsizm) < heldSize) {
    little_endian::store<int32_t>(
        log + log_header::kLogsizm,
        static_cast<int32_t>((heldSize + kLogSizeUnit - 1) / kLogSizeUnit * kLogSizeUnit));
  }
}

// The main header, new or old (converted to the new form), into `content` with what its
// flags say; the offset at which the data after it starts.
uint64_t readMainHeader(std::span<const uint8_t> file, Content& content) {
  if (file.size() < 2) refuse();
  uint64_t dataStart = kHeaderSize;
  if (file[header::kFversn] == kVersionNew) {
    if (file.size() < kHeaderSize) refuse();
    std::copy_n(file.begin(), kHeaderSize, content.header.begin());
  } else if (file[header::kFversn] == kVersionOld) {
    if (file.size() < kOldHeaderSize) refuse();
    content.header = convertOldHeader(file.data());
    content.oldFormat = true;
    dataStart = kOldHeaderSize;
  } else {
    refuse();  // not an SPC file of this format (or the big-endian form, which is not read)
  }
  const uint8_t flags = content.header[header::kFtflgs];
  content.multifile = (flags & kTmulti) != 0;
  content.layout = layoutFromFlags(flags);
  return dataStart;
}

Frame frameOf(const Content& content, std::shared_ptr<const FileImage> image) {
  Frame frame;
  frame.header = content.header.data();
  frame.multifile = content.multifile;
  frame.oldFormat = content.oldFormat;
  frame.layout = content.layout;
  frame.points = little_endian::load<int32_t>(frame.header + header::kFnpts);
  frame.image = std::move(image);
  return frame;
}

// The number of spectra: fnsub in a new multifile, else 1 (an old multifile's spectra are
// counted as they are read). Refuses a count or an fnpts that the file cannot hold.
int64_t spectrumCount(std::span<const uint8_t> file, const Frame& frame) {
  const int64_t count = frame.multifile && !frame.oldFormat
                            ? little_endian::load<int32_t>(frame.header + header::kFnsub)
                            : 1;
  if (count < 1) refuse();
  if (frame.layout != kLayoutXPerSpectrum) {
    // Every point takes at least two bytes of the file.
    if (frame.points < 1 || static_cast<uint64_t>(frame.points) > file.size() / 2) refuse();
  } else if (!frame.oldFormat && frame.points != 0) {
    // In layout 103 fnpts is 0, or the offset of a directory of 12-byte entries, one per
    // spectrum, after the header and inside the file. The spectra are read in file order.
    const auto directory = static_cast<uint64_t>(frame.points);
    if (frame.points < static_cast<int64_t>(kHeaderSize) || directory > file.size() ||
        static_cast<uint64_t>(count) > (file.size() - directory) / 12) {
      refuse();
    }
  }
  return count;
}

// The X values all spectra share (layouts 101 and 102; none in layout 103), taken from the
// cursor in layout 102.
std::shared_ptr<const std::vector<double>> readSharedX(Cursor& cursor, const Frame& frame) {
  if (frame.layout == kLayoutCommonX) {
    const uint8_t* xBytes = cursor.take(4 * static_cast<uint64_t>(frame.points));
    if (xBytes == nullptr) refuse();
    return floatArray(xBytes, frame.points);
  }
  if (frame.layout == kLayoutEvenX) {
    return std::make_shared<const std::vector<double>>(
        evenX(little_endian::load<double>(frame.header + header::kFfirst),
              little_endian::load<double>(frame.header + header::kFlast), frame.points));
  }
  return nullptr;
}

// `count` spectra from the cursor into `content`.
void readSpectra(std::span<const uint8_t> file, Cursor& cursor, const Frame& frame, int64_t count,
                 Content& content) {
  // An old multifile has no count of its spectra: they follow one another to the end.
  const bool walkToEnd = frame.oldFormat && frame.multifile;
  // The old header's last 32 bytes are the first spectrum's subheader.
  const uint8_t* firstSubheader =
      frame.oldFormat ? file.data() + old_header::kFirstSubheader : nullptr;
  content.spectra.reserve(static_cast<size_t>(std::min<uint64_t>(
      walkToEnd ? 1 : static_cast<uint64_t>(count), cursor.remaining() / kSubheaderSize + 1)));
  for (int64_t s = 0; walkToEnd || s < count; ++s) {
    std::optional<Spectrum> spectrum =
        readSpectrum(cursor, frame, s == 0 ? firstSubheader : nullptr);
    if (!spectrum) {
      if (walkToEnd && s > 0) break;
      refuse();
    }
    content.spectra.push_back(std::move(*spectrum));
  }
  if (frame.oldFormat) {
    little_endian::store<int32_t>(content.header.data() + header::kFnsub,
                                  static_cast<int32_t>(content.spectra.size()));
  }
}

}  // namespace

bool hasSpcExtension(const std::string& path) {
  if (path.size() < 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const char* end = path.data() + path.size();
  return lower(end[-3]) == 's' && lower(end[-2]) == 'p' && lower(end[-1]) == 'c';
}

Content readSpc(std::span<const uint8_t> file) {
  return readSpc(std::make_shared<const FileImage>(file));
}

Content readSpc(std::shared_ptr<const FileImage> image) {
  if (image == nullptr) refuse();
  const std::span<const uint8_t> file = image->bytes();
  Content content;
  const uint64_t dataStart = readMainHeader(file, content);
  Frame frame = frameOf(content, std::move(image));
  const int64_t count = spectrumCount(file, frame);

  Cursor cursor(file, dataStart);
  frame.sharedX = readSharedX(cursor, frame);
  readSpectra(file, cursor, frame, count, content);

  const int32_t logOffset = little_endian::load<int32_t>(content.header.data() + header::kFlogoff);
  content.hasLog = logOffset != 0;
  if (content.hasLog) readLogBlock(file, logOffset, content);
  return content;
}

}  // namespace pellix::spc
