// plot: a file's spectra as an SVG line plot.

#include "commands/chart_file.h"
#include "commands/commands.h"
#include "error.h"
#include "output/svg_plot.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// A plot stays readable with this many lines; more are asked for by number.
constexpr int kPlotDefault = 8;

}  // namespace

int plotCommand(Context& context, const ChartOptions& options) {
  const SeriesSet set = loadChartSeries(context, options, kPlotDefault);
  if (options.subfiles.empty() && set.available > kPlotDefault) {
    context.err << "plotting the first " << kPlotDefault << " of " << set.available
                << " spectra; name others with --subfile\n";
  }
  if (const size_t left = pointsNotFinite(set); left > 0) {
    context.err << "plot: " << left
                << (left == 1 ? " point that is not a finite number"
                              : " points that are not finite numbers")
                << " left out\n";
  }
  const std::string title = text::fileName(options.path);
  writeChartFile(context, options.output, set.series.size(),
                 [&](std::ostream& out) { writeSvg(out, set, title); });
  return kSuccess;
}

}  // namespace orvtool
