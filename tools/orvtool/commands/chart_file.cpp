// export and plot: a file's spectra as a CSV table or an SVG line plot.
#include <filesystem>
#include <fstream>
#include <limits>

#include "commands/commands.h"
#include "error.h"
#include "output/csv_table.h"
#include "output/svg_plot.h"
#include "spectra.h"

namespace orvtool {

namespace {

// A plot stays readable with this many lines; more are asked for by number.
constexpr int kPlotDefault = 8;

std::ofstream openOutput(const std::string& path) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  if (!stream) throw ToolError(path + ": cannot be written");
  return stream;
}

void finish(std::ofstream& stream, const std::string& path) {
  stream.close();
  if (!stream) throw ToolError(path + ": writing it failed");
}

std::string count(size_t n) { return std::to_string(n) + (n == 1 ? " spectrum" : " spectra"); }

}  // namespace

int exportCommand(Context& context, const ChartOptions& options) {
  const SeriesSet set = loadSeries(context, options.path, options.subfiles, options.item, std::numeric_limits<int>::max());
  if (set.series.empty()) throw ToolError(options.path + ": holds no spectra");
  std::ofstream stream = openOutput(options.output);
  writeCsv(stream, set);
  finish(stream, options.output);
  context.out << "wrote " << options.output << ": " << count(set.series.size()) << '\n';
  return kSuccess;
}

int plotCommand(Context& context, const ChartOptions& options) {
  const SeriesSet set = loadSeries(context, options.path, options.subfiles, options.item, kPlotDefault);
  if (set.series.empty()) throw ToolError(options.path + ": holds no spectra");
  if (options.subfiles.empty() && set.available > kPlotDefault) {
    context.err << "plotting the first " << kPlotDefault << " of " << set.available
                << " spectra; name others with --subfile\n";
  }
  std::ofstream stream = openOutput(options.output);
  writeSvg(stream, set, std::filesystem::path(options.path).filename().string());
  finish(stream, options.output);
  context.out << "wrote " << options.output << ": " << count(set.series.size()) << '\n';
  return kSuccess;
}

}  // namespace orvtool
