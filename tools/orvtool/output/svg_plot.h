#pragma once
// Spectra as an SVG line plot: axes with ticks at nice numbers, axis titles with units, a
// legend when there is more than one spectrum, one line a spectrum in a colour of its own
// (past 20 spectra the colours repeat with dashes). Values that are not finite break a line.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "spectra.h"

namespace orvtool {

struct AxisRange {
  double low = 0;  // low < high, both finite
  double high = 1;
};

struct PlotLayout {
  std::string title;     // empty: none
  std::string subtitle;  // below the title; empty: none
  int width = 900;       // pixels
  int height = 560;
  std::optional<AxisRange> xRange;  // none: the values' own, widened to nice numbers
  std::optional<AxisRange> yRange;  // none: that of the values inside the X range
  bool xHighToLow = false;          // X decreases from left to right
};

void writeSvg(std::ostream& out, const SeriesSet& set, const PlotLayout& layout);

// The points writeSvg leaves out: those with a coordinate that is not a finite number.
size_t pointsNotFinite(const SeriesSet& set);

}  // namespace orvtool
