/*
 * Decodes the header of an SPC file into an SpcHeader and refuses a file too small for what its
 * header announces. Opening by path leads to the stream overload, which reads the first bytes and
 * measures the file, and then to parseSpcHeader, which picks the old or new field offsets by the
 * version byte and checks the sizes. The remaining functions turn header fields such as the packed
 * date, unit codes, flags and layout into values or text for people.
 */
#include "spc/spc_header.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "coding/little_endian.h"
#include "error.h"
#include "files.h"
#include "pellix/spc/spc_layout.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// The SPC format's constants, as pellix declares them for itself (the tool reads the files'
// headers itself, and their spectra through pellix's COM interface).
using pellix::spc::kTmulti;
using pellix::spc::kTsprec;
using pellix::spc::kVersionBigEndian;
using pellix::spc::kVersionNew;
using pellix::spc::kVersionOld;
// Signed 64-bit copies, so that the size arithmetic below neither wraps nor mixes signedness.
constexpr auto kHeaderSize = static_cast<int64_t>(pellix::spc::kHeaderSize);
constexpr auto kOldHeaderSize = static_cast<int64_t>(pellix::spc::kOldHeaderSize);
constexpr auto kSubheaderSize = static_cast<int64_t>(pellix::spc::kSubheaderSize);

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

int SpcHeader::layout() const { return pellix::spc::layoutFromFlags(ftflgs); }

// Without the multifile flag fnsub is ignored. With it the number is passed on as stored;
// parseSpcHeader refuses a count below 1 in new files but does not test it in old ones.
int SpcHeader::spectrumCount() const { return (ftflgs & kTmulti) != 0 ? fnsub : 1; }

SpcHeader readSpcHeader(const std::string& path) {
  requireInputFile(path);
  std::ifstream stream(text::filePath(path), std::ios::binary);
  if (!stream) throw ToolError(path + ": cannot be read (no access)");
  return readSpcHeader(stream, path);
}

// The stream must stand at its start, because after a short read the bytes read are taken as the
// file's size. The buffer is zero-filled and of full header length, so the parser can look at its
// first bytes even when the file is empty. The stream is not put back afterwards.
SpcHeader readSpcHeader(std::istream& stream, const std::string& path) {
  std::vector<unsigned char> bytes(kHeaderSize, 0);
  stream.read(reinterpret_cast<char*>(bytes.data()), kHeaderSize);
  int64_t fileSize = stream.gcount();
  if (stream.gcount() == kHeaderSize) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    fileSize = static_cast<int64_t>(stream.tellg());
  }
  return parseSpcHeader(bytes.data(), fileSize, path);
}

// The first two bytes of b are read before fileSize is tested, so they must exist even for an
// empty file. Beyond them, b must hold the header of the kind its version byte names.
SpcHeader parseSpcHeader(const unsigned char* b, int64_t fileSize, const std::string& path) {
  SpcHeader h;
  h.fileSize = fileSize;
  h.ftflgs = b[0];
  h.fversn = b[1];
  if (h.fileSize < 2 ||
      (h.fversn != kVersionNew && h.fversn != kVersionOld && h.fversn != kVersionBigEndian)) {
    throw ToolError(
        path + ": not an SPC file (" +
        (h.fileSize < 2 ? std::string("too short") : "version byte " + hexByte(h.fversn)) + ")");
  }
  // This version passes the test above only to get a message of its own.
  if (h.fversn == kVersionBigEndian)
    throw ToolError(path + ": an SPC file of the big-endian kind, which is not read");
  h.oldFormat = h.fversn == kVersionOld;
  const int64_t headerSize = h.oldFormat ? kOldHeaderSize : kHeaderSize;
  if (h.fileSize < headerSize) {
    throw ToolError(path + ": truncated SPC file: " + std::to_string(h.fileSize) +
                    " bytes, less than its header");
  }
  if (h.oldFormat) {
    h.fexp = static_cast<int8_t>(b[2]);
    // Old headers store the count as a float. It is rounded, so 99.7 gives 100, and the limit of
    // 2e9 keeps the cast within int32_t. NaN, negative and larger values become -1, which the
    // point check below refuses unless every spectrum has its own X.
    const float points = little_endian::load<float>(b + 4);
    h.fnpts = std::isfinite(points) && points >= 0 && points < 2e9f
                  ? static_cast<int32_t>(points + 0.5f)
                  : -1;
    h.ffirst = little_endian::load<float>(b + 8);
    h.flast = little_endian::load<float>(b + 12);
    h.fxtype = b[16];
    h.fytype = b[17];
    h.fnsub = little_endian::load<int16_t>(
        b + 24);  // how old multifiles count their spectra is not fixed
    namespace old = pellix::spc::old_header;
    // Packed the same way as the new header's date, so acquisitionSeconds serves both kinds.
    h.fdate = pellix::spc::packDate(little_endian::load<uint16_t>(b + old::kYear) & 0x0FFFu,
                                    b[old::kMonth], b[old::kDay], b[old::kHour], b[old::kMinute]);
  } else {
    h.fexper = b[2];
    h.fexp = static_cast<int8_t>(b[3]);
    h.fnpts = little_endian::load<int32_t>(b + 4);
    h.ffirst = little_endian::load<double>(b + 8);
    h.flast = little_endian::load<double>(b + 16);
    h.fnsub = little_endian::load<int32_t>(b + 24);
    h.fxtype = b[28];
    h.fytype = b[29];
    h.fztype = b[30];
    h.fdate = little_endian::load<uint32_t>(b + 32);
    h.flogoff = little_endian::load<int32_t>(b + 248);
  }

  // The least the announced spectra take: a subheader each and two bytes a point. Old files
  // are held to their first spectrum, as they count further ones in no fixed way.
  const int64_t spectra = h.oldFormat ? 1 : h.spectrumCount();
  if (spectra < 1)
    throw ToolError(path + ": its header announces " + std::to_string(spectra) + " spectra");
  const int64_t subheader = h.oldFormat ? 0 : kSubheaderSize;
  // The starting value of each is the least for spectra with their own X arrays: fnpts is not used
  // for them, so only a subheader apiece is demanded.
  int64_t fixed = headerSize, each = kSubheaderSize;  // bytes before the spectra, and a spectrum
  if (h.layout() != pellix::spc::kLayoutXPerSpectrum) {
    if (h.fnpts < 1)
      throw ToolError(path + ": its header announces " + std::to_string(h.fnpts) +
                      " points a spectrum");
    // 1000 points take 2000 bytes with the flag set and 4000 without; a common X array adds 4000
    // once, to fixed.
    const int64_t valueSize = (h.ftflgs & kTsprec) != 0 ? 2 : 4;
    if (h.layout() == pellix::spc::kLayoutCommonX) fixed += 4 * int64_t{h.fnpts};
    each = subheader + valueSize * h.fnpts;
  }
  // Divided rather than multiplied: up to INT32_MAX spectra of up to 8 GiB each pass int64.
  if (fixed > h.fileSize || spectra > (h.fileSize - fixed) / each) {
    throw ToolError(path + ": its header announces " + std::to_string(spectra) + " spectra of " +
                    std::to_string(h.fnpts) + " points, more than its " +
                    std::to_string(h.fileSize) + " bytes hold");
  }
  return h;
}

std::optional<int64_t> acquisitionSeconds(uint32_t fdate) {
  const pellix::spc::DateTime packed = pellix::spc::unpackDate(fdate);
  uint32_t year = packed.year;
  // Years up to 255 count from 1900, so 99 is 1999 and 124 is 2024; 256 to 1899 make no date.
  if (year <= 255) {
    year += 1900;
  } else if (year < 1900) {
    return std::nullopt;
  }
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(year)),
                                        std::chrono::month(packed.month),
                                        std::chrono::day(packed.day)};
  // A month or day of 0 fails here too, before the conversion to days, which needs a valid date.
  if (!day.ok() || packed.hour > 23 || packed.minute > 59) return std::nullopt;
  // No time zone is applied: the stored clock time counts as if it were UTC, so 1970-01-02 01:01
  // gives 86400 + 3600 + 60 = 90060.
  const int64_t days = std::chrono::sys_days(day).time_since_epoch().count();
  return days * 86400 + int64_t{packed.hour} * 3600 + int64_t{packed.minute} * 60;
}

std::string acquisitionText(int64_t seconds) {
  // Rounds down for times before 1970 as well, so that rest stays within 0 .. 86399: -60 gives day
  // -1 and rest 86340, which prints as 1969-12-31 23:59.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  const std::chrono::year_month_day day{
      std::chrono::sys_days(std::chrono::days(static_cast<int>(days)))};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60));
  return text;
}

// A code not in the table, 0 among them, gives an empty string. Codes 1 and 13 share a text, so
// the text does not lead back to the code.
std::string spcUnitText(uint8_t code) {
  static const std::pair<uint8_t, const char*> kUnits[] = {
      {1, "cm-1"},  {2, "\u00B5m"}, {3, "nm"},  {4, "s"},        {5, "min"}, {6, "Hz"},
      {7, "kHz"},   {8, "MHz"},     {9, "m/z"}, {10, "ppm"},     {11, "d"},  {12, "a"},
      {13, "cm-1"}, {14, "eV"},     {23, "ms"}, {24, "\u00B5s"}, {25, "ns"}, {26, "GHz"},
      {27, "cm"},   {28, "m"},      {29, "mm"}, {30, "h"}};
  for (const auto& [unit, text] : kUnits) {
    if (unit == code) return text;
  }
  return {};
}

// Names run from the lowest bit up: 0x84 gives "TMULTI TXVALS", and 0 gives "none".
std::string spcFlagNames(uint8_t ftflgs) {
  static const std::pair<uint8_t, const char*> kNames[] = {
      {0x01, "TSPREC"}, {0x02, "TCGRAM"}, {0x04, "TMULTI"}, {0x08, "0x08"},
      {0x10, "TRANDM"}, {0x20, "TALABS"}, {0x40, "TXYXYS"}, {0x80, "TXVALS"}};
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if ((ftflgs & bit) == 0) continue;
    names += names.empty() ? "" : " ";
    names += name;
  }
  return names.empty() ? "none" : names;
}

std::string layoutText(int layout) {
  switch (layout) {
    case 101:
      return "Y values only, evenly spaced X (101)";
    case 102:
      return "one X array for all spectra (102)";
    // Any number other than 101 and 102 ends here, so pass only what SpcHeader::layout returns.
    default:
      return "an X array for every spectrum (103)";
  }
}

}  // namespace orvtool
