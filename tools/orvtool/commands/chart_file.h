#pragma once
// What export and plot share: the spectra they take and the file they write them to.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "commands/commands.h"
#include "spectra.h"

namespace orvtool {

// The spectra `options` name, or the first `defaultLimit` when it names none; throws
// ToolError when the file holds no spectra.
SeriesSet loadChartSeries(Context& context, const ChartOptions& options, int defaultLimit);

// Writes `path` ("-": the output stream) with `write` and reports it with the number of
// spectra it holds (on the error stream when the spectra went to the output stream); throws
// ToolError when it cannot be written.
void writeChartFile(Context& context, const std::string& path, size_t spectra,
                    const std::function<void(std::ostream&)>& write);
// The same for a table of `set` that `write` puts out a line per point (and a heading line),
// with a bar over the writing.
void writeChartFile(Context& context, const std::string& path, const SeriesSet& set,
                    const std::function<void(std::ostream&)>& write);

}  // namespace orvtool
