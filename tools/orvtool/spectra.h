#pragma once
// The spectra of a file of either kind, as export and plot take them: from a container, the
// series item of each subfile (an item of real numbers over one coordinate axis); from an
// SPC file, its spectra.
#include <string>
#include <vector>

#include "context.h"

namespace orvtool {

enum class FileKind { kContainer, kSpc };

// By content: a container's signature, else an SPC file by its name. Throws ToolError for
// a missing file, one of neither kind, and one only named like an SPC file.
FileKind kindOf(const std::string& path);

struct Series {
  std::string label;
  std::vector<double> x;
  std::vector<double> y;
  bool singlePrecision = false;  // the values were stored as single-precision numbers
};

struct SeriesSet {
  std::string xTitle;
  std::string yTitle;
  std::vector<Series> series;
  int available = 0;  // spectra in the file
};

// `selection` numbers subfiles or spectra; empty selects the first `defaultLimit` (all when
// the file has no more). `item` names the container item to take (empty: the first series
// item).
SeriesSet loadSeries(Context& context, const std::string& path, const std::vector<int>& selection,
                     const std::string& item, int defaultLimit);

}  // namespace orvtool
