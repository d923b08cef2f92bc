#pragma once
// Spectra as an SVG line plot: axes with ticks at nice numbers, axis titles with units, a
// legend, one coloured line a spectrum. Values that are not finite break a line.
#include <ostream>
#include <string>

#include "spectra.h"

namespace orvtool {

void writeSvg(std::ostream& out, const SeriesSet& set, const std::string& title);

}  // namespace orvtool
