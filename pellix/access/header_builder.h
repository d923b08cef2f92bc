#pragma once

#include <cstdint>
#include <string>

#include "spc/spc_content.h"

// BuildHeader: the main header for content made with SetSpectrumData.
namespace pellix {

struct HeaderSettings {
  int32_t xUnit;
  int32_t yUnit;
  int32_t dataType;
  std::string date;  // "day/month/year"
  std::string time;  // "hour:minute"
};

// Sets every field of `content.header` from the spectra, the layout and `settings`: flags
// (0 for one spectrum, TMULTI|TRANDM for several, TXVALS for layout 102), fversn 0x4B,
// fexp 0x80 (floats), fnpts, ffirst and flast of spectrum 0, fnsub, the unit and experiment
// codes, the packed date; the other fields and texts become zero, except fcmnt, which is
// kept, and fexper, which is kept when the data type is not of the enumeration.
void buildHeader(spc::Content& content, const HeaderSettings& settings);

}  // namespace pellix
