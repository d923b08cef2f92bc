#pragma once
// Spectra as an SVG line plot: axes with ticks at nice numbers, axis titles with units, a
// legend, one coloured line a spectrum. Values that are not finite break a line.
#include <cstddef>
#include <ostream>
#include <string>

#include "spectra.h"

namespace orvtool {

void writeSvg(std::ostream& out, const SeriesSet& set, const std::string& title);

// The points writeSvg leaves out: those with a coordinate that is not a finite number.
size_t pointsNotFinite(const SeriesSet& set);

}  // namespace orvtool
