#pragma once
// The tValues of a series of SPC files, one for each spectrum in input order: the spectra's Z
// values, the files' acquisition times (seconds from the earliest), or the running index.
#include <cstdint>
#include <string>
#include <vector>

#include "spc/spc_spectra.h"

namespace orvtool {

enum class TValueSource { kChosen, kZ, kTime, kIndex };

struct SeriesFile {
  std::string path;
  SpcLayout layout;
};

struct SeriesTValues {
  TValueSource source = TValueSource::kIndex;  // never kChosen
  std::vector<double> values;                  // one per spectrum, files in order
  std::string meaning;  // what t is, for the container: "Z / min", "acquisition time / s ..."
  std::string summary;  // for the summary line: "Z (0.35 .. 3.5)"
};

// By default Z where the spectra's Z values differ and are all finite, else the acquisition
// times where every file has one and they differ, else the running index. A source asked for
// that the files lack is refused with a ToolError naming the first file that lacks it.
SeriesTValues seriesTValues(const std::vector<SeriesFile>& files, TValueSource requested);

}  // namespace orvtool
