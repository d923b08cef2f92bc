#include "output/csv_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "output/markup.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

std::string value(const Series& series, double v) {
  return series.singlePrecision ? text::number(static_cast<float>(v)) : text::number(v);
}

}  // namespace

void writeCsv(std::ostream& out, const SeriesSet& set) {
  const auto& all = set.series;
  const bool commonX =
      std::all_of(all.begin(), all.end(), [&](const Series& s) { return s.x == all.front().x; });
  const std::string xTitle = set.xTitle.empty() ? "x" : set.xTitle;
  const std::string yTitle = set.yTitle.empty() ? "y" : set.yTitle;
  auto writeRow = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out << (i > 0 ? "," : "") << cells[i];
    out << "\r\n";
  };

  std::vector<std::string> cells;
  if (commonX) cells.push_back(markup::csv(xTitle));
  size_t rows = 0;
  for (const Series& s : all) {
    if (!commonX) cells.push_back(markup::csv(s.label + ": " + xTitle));
    cells.push_back(markup::csv(s.label + ": " + yTitle));
    rows = std::max(rows, s.y.size());
  }
  writeRow(cells);
  for (size_t row = 0; row < rows; ++row) {
    cells.clear();
    for (size_t i = 0; i < all.size(); ++i) {
      const Series& s = all[i];
      const bool has = row < s.y.size();
      if (!commonX || i == 0) cells.push_back(has ? text::number(s.x[row]) : "");
      cells.push_back(has ? value(s, s.y[row]) : "");
    }
    writeRow(cells);
  }
}

}  // namespace orvtool
