#include "commands/chart_file.h"

#include <fstream>

#include "error.h"
#include "files.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

std::ofstream openOutput(const std::string& path) {
  requireOutputFile(path);
  std::ofstream stream(text::filePath(path), std::ios::binary | std::ios::trunc);
  if (!stream) throw ToolError(path + ": cannot be written");
  return stream;
}

void finish(std::ofstream& stream, const std::string& path) {
  stream.close();
  if (!stream) throw ToolError(path + ": writing it failed");
}

std::string count(size_t n) { return std::to_string(n) + (n == 1 ? " spectrum" : " spectra"); }

}  // namespace

SeriesSet loadChartSeries(Context& context, const ChartOptions& options, int defaultLimit) {
  SeriesSet set = loadSeries(context, options.path, options.subfiles, options.item, defaultLimit);
  if (set.series.empty()) throw ToolError(options.path + ": holds no spectra");
  return set;
}

void writeChartFile(Context& context, const std::string& path, size_t spectra,
                    const std::function<void(std::ostream&)>& write) {
  std::ofstream stream = openOutput(path);
  write(stream);
  finish(stream, path);
  context.out << "wrote " << path << ": " << count(spectra) << '\n';
}

}  // namespace orvtool
