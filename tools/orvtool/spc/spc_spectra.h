#pragma once
// What the tool reads of an SPC file's spectra itself, without the component: the main
// header and, for every spectrum, its Z value as the file stores it and its point count.
// The spectra are walked in file order, as the component reads them.
#include <string>
#include <vector>

#include "spc/spc_header.h"

namespace orvtool {

struct SpcSpectrumHead {
  float z = 0;  // subtime: any float, not a number included
  int points = 0;
};

struct SpcLayout {
  SpcHeader header;
  std::vector<SpcSpectrumHead> spectra;
};

// Throws ToolError naming the file when a spectrum's bytes are not all there.
SpcLayout readSpcLayout(const std::string& path);

}  // namespace orvtool
