#pragma once
// The main header of an SPC file, read by the tool itself: info shows its fields, and files
// that are not SPC files, or whose header announces more data than the file holds, are
// refused before they reach the component.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace orvtool {

struct SpcHeader {
  int64_t fileSize = 0;
  bool oldFormat = false;  // the 256-byte header of version 0x4D
  uint8_t ftflgs = 0;
  uint8_t fversn = 0;
  uint8_t fexper = 0;
  int8_t fexp = 0;
  int32_t fnpts = 0;  // the old header's float count, rounded
  double ffirst = 0;
  double flast = 0;
  int32_t fnsub = 0;
  uint8_t fxtype = 0;
  uint8_t fytype = 0;
  uint8_t fztype = 0;
  uint32_t fdate = 0;  // packed; the old header's date fields are packed the same way
  int32_t flogoff = 0;

  // 101: Y values only, evenly spaced X; 102: one X array for all; 103: an X array each.
  int layout() const;
  int spectrumCount() const;
};

// Throws ToolError naming the file and why it is refused.
SpcHeader readSpcHeader(const std::string& path);
// The same from a stream open on the file at its start; `path` names it in messages.
SpcHeader readSpcHeader(std::istream& stream, const std::string& path);
// The same from the file's first bytes: `bytes` holds 512, those past the file's end 0.
SpcHeader parseSpcHeader(const unsigned char* bytes, int64_t fileSize, const std::string& path);

// The acquisition date and time of the header, in seconds from 1970-01-01 00:00 (no time
// zone: the format keeps none); nullopt when the packed fields are no date. Years from 1900
// on are taken as they are, years up to 255 as counted from 1900 (as some writers store
// them).
std::optional<int64_t> acquisitionSeconds(uint32_t fdate);
// "2024-05-17 09:30" for seconds from acquisitionSeconds.
std::string acquisitionText(int64_t seconds);

// The unit of an X or Z unit code ("min" for 5), empty for arbitrary units and codes that
// name none.
std::string spcUnitText(uint8_t code);

std::string spcFlagNames(uint8_t ftflgs);
std::string layoutText(int layout);

}  // namespace orvtool
