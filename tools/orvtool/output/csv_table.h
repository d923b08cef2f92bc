#pragma once
// Spectra as a CSV table: one X column when every spectrum has the same X values, else an
// X column before each Y column; a heading row of titles (each spectrum's label first);
// empty cells where a spectrum has ended.
#include <ostream>

#include "spectra.h"

namespace orvtool {

void writeCsv(std::ostream& out, const SeriesSet& set);

}  // namespace orvtool
