/*
 * Loads the spectra for a chart and writes the finished file, reporting it only after writeOutput
 * has returned, so a failed write that throws leaves no "wrote" line.
 */
#include "commands/chart_file.h"

#include <algorithm>

#include "error.h"
#include "output_target.h"

namespace orvtool {

namespace {

std::string count(size_t n) { return std::to_string(n) + (n == 1 ? " spectrum" : " spectra"); }

void report(Context& context, const std::string& path, size_t spectra) {
  reportStream(context, path) << "wrote " << outputName(path) << ": " << count(spectra) << '\n';
}

}  // namespace

SeriesSet loadChartSeries(Context& context, const ChartOptions& options, int defaultLimit) {
  SeriesSet set = loadSeries(context, options.path, options.subfiles, options.item, defaultLimit);
  if (set.series.empty()) throw ToolError(options.path + ": holds no spectra");
  return set;
}

void writeChartFile(Context& context, const std::string& path, size_t spectra,
                    const std::function<void(std::ostream&)>& write) {
  writeOutput(context, path, write);
  report(context, path, spectra);
}

void writeChartFile(Context& context, const std::string& path, const SeriesSet& set,
                    const std::function<void(std::ostream&)>& write) {
  // Spectra side by side share their lines, so the longest sets the length and the rest add none:
  // 100 and 250 points make 250 lines, and the heading brings the total to 251.
  size_t points = 0;
  for (const Series& series : set.series) points = std::max(points, series.y.size());
  writeOutput(context, path, write, static_cast<int64_t>(points) + 1);
  report(context, path, set.series.size());
}

}  // namespace orvtool
