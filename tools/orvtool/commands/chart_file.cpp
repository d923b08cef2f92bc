#include "commands/chart_file.h"

#include "error.h"
#include "output_target.h"

namespace orvtool {

namespace {

std::string count(size_t n) { return std::to_string(n) + (n == 1 ? " spectrum" : " spectra"); }

}  // namespace

SeriesSet loadChartSeries(Context& context, const ChartOptions& options, int defaultLimit) {
  SeriesSet set = loadSeries(context, options.path, options.subfiles, options.item, defaultLimit);
  if (set.series.empty()) throw ToolError(options.path + ": holds no spectra");
  return set;
}

void writeChartFile(Context& context, const std::string& path, size_t spectra,
                    const std::function<void(std::ostream&)>& write) {
  writeOutput(context, path, write);
  reportStream(context, path) << "wrote " << outputName(path) << ": " << count(spectra) << '\n';
}

}  // namespace orvtool
