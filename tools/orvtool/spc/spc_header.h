#pragma once
// The main header of an SPC file, read by the tool itself: info shows its fields, and files
// that are not SPC files, or whose header announces more data than the file holds, are
// refused before they reach the component.
#include <cstdint>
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
  uint32_t fdate = 0;
  int32_t flogoff = 0;

  // 101: Y values only, evenly spaced X; 102: one X array for all; 103: an X array each.
  int layout() const;
  int spectrumCount() const;
};

// Throws ToolError naming the file and why it is refused.
SpcHeader readSpcHeader(const std::string& path);

std::string spcFlagNames(uint8_t ftflgs);
std::string layoutText(int layout);

}  // namespace orvtool
