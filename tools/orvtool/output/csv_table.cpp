#include "output/csv_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "output/markup.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

// Text built in one buffer and handed to the stream in large pieces: a stream insertion
// per cell would cost more than formatting the numbers.
class ChunkedText {
 public:
  // What one call may add past `next()` before `advance`: a cell and its comma.
  static constexpr size_t kRoom = 1 + text::kNumberChars;

  explicit ChunkedText(std::ostream& out) : out_(out), buffer_(kSize + kRoom) {}

  // Where up to kRoom more bytes go.
  char* next() { return buffer_.data() + used_; }
  // Takes the bytes written up to `end`; writes the buffer out once it is full.
  void advance(char* end) {
    used_ = static_cast<size_t>(end - buffer_.data());
    if (used_ >= kSize) flush();
  }
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = size_t{1} << 18;
  std::ostream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// One column of the table: its values, as many as it has cells, and how they are written.
struct Column {
  const double* values;
  size_t cells;
  bool singlePrecision;
};

// The X column of each spectrum (one for all when `commonX`) before its Y column. An X
// column has a cell where its spectrum has a Y value.
std::vector<Column> columnsOf(const std::vector<Series>& all, bool commonX) {
  std::vector<Column> columns;
  for (size_t i = 0; i < all.size(); ++i) {
    const Series& s = all[i];
    if (!commonX || i == 0)
      columns.push_back({s.x.data(), std::min(s.x.size(), s.y.size()), false});
    columns.push_back({s.y.data(), s.y.size(), s.singlePrecision});
  }
  return columns;
}

std::string headingRow(const SeriesSet& set, bool commonX) {
  const std::string xTitle = set.xTitle.empty() ? "x" : set.xTitle;
  const std::string yTitle = set.yTitle.empty() ? "y" : set.yTitle;
  std::string row;
  if (commonX) row += markup::csv(xTitle) + ",";
  for (const Series& s : set.series) {
    if (!commonX) row += markup::csv(s.label + ": " + xTitle) + ",";
    row += markup::csv(s.label + ": " + yTitle) + ",";
  }
  row.back() = '\r';
  return row + "\n";
}

}  // namespace

void writeCsv(std::ostream& out, const SeriesSet& set) {
  const auto& all = set.series;
  const bool commonX =
      std::all_of(all.begin(), all.end(), [&](const Series& s) { return s.x == all.front().x; });
  const std::string heading = headingRow(set, commonX);
  out.write(heading.data(), static_cast<std::streamsize>(heading.size()));

  const std::vector<Column> columns = columnsOf(all, commonX);
  size_t rows = 0;
  for (const Column& c : columns) rows = std::max(rows, c.cells);
  // The values are gathered a few rows at a time into rows of their own before they are
  // written: read row by row from their columns, each value would lie on a memory page of
  // its own once there are thousands of spectra.
  constexpr size_t kTileRows = 16;
  std::vector<double> tile(kTileRows * columns.size());
  ChunkedText text(out);
  for (size_t first = 0; first < rows; first += kTileRows) {
    const size_t count = std::min(kTileRows, rows - first);
    for (size_t c = 0; c < columns.size(); ++c) {
      const Column& column = columns[c];
      const size_t present = column.cells > first ? std::min(count, column.cells - first) : 0;
      for (size_t r = 0; r < present; ++r) tile[r * columns.size() + c] = column.values[first + r];
    }
    for (size_t r = 0; r < count; ++r) {
      const double* values = tile.data() + r * columns.size();
      const size_t row = first + r;
      for (size_t c = 0; c < columns.size(); ++c) {
        char* at = text.next();
        if (c > 0) *at++ = ',';
        if (row < columns[c].cells) {
          at = columns[c].singlePrecision ? text::writeNumber(at, static_cast<float>(values[c]))
                                          : text::writeNumber(at, values[c]);
        }
        text.advance(at);
      }
      char* at = text.next();
      *at++ = '\r';
      *at++ = '\n';
      text.advance(at);
    }
  }
  text.flush();
}

}  // namespace orvtool
