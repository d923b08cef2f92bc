// export: a file's spectra as a CSV table.
#include <limits>

#include "commands/chart_file.h"
#include "commands/commands.h"
#include "error.h"
#include "output/csv_table.h"

namespace orvtool {

int exportCommand(Context& context, const ChartOptions& options) {
  const SeriesSet set = loadChartSeries(context, options, std::numeric_limits<int>::max());
  writeChartFile(context, options.output, set, [&](std::ostream& out) { writeCsv(out, set); });
  return kSuccess;
}

}  // namespace orvtool
