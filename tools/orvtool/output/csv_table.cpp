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
  // What one call may add past `next()` before `advance`: two cells, or a line end.
  static constexpr size_t kRoom = 2 * (1 + text::kNumberChars);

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

char* yCell(char* out, const Series& series, size_t row) {
  const double v = series.y[row];
  return series.singlePrecision ? text::writeNumber(out, static_cast<float>(v))
                                : text::writeNumber(out, v);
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

  size_t rows = 0;
  for (const Series& s : all) rows = std::max(rows, s.y.size());
  ChunkedText text(out);
  for (size_t row = 0; row < rows; ++row) {
    // Every row starts with the X of the first spectrum, common to all or its own.
    char* at = text.next();
    if (row < all.front().x.size()) at = text::writeNumber(at, all.front().x[row]);
    for (size_t i = 0; i < all.size(); ++i) {
      const Series& s = all[i];
      if (!commonX && i > 0) {
        *at++ = ',';
        if (row < s.x.size()) at = text::writeNumber(at, s.x[row]);
      }
      *at++ = ',';
      if (row < s.y.size()) at = yCell(at, s, row);
      text.advance(at);
      at = text.next();
    }
    *at++ = '\r';
    *at++ = '\n';
    text.advance(at);
  }
  text.flush();
}

}  // namespace orvtool
