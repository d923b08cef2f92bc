// The CSV table of `orvtool export` against a plain fprintf loop writing the same table, on
// 350 spectra of 1,024 points (a diode-array run) and on 10,800 spectra of 1,340 points (a
// long series), into /dev/null and into a file. Our cells are the shortest text that reads
// back as the value; fprintf cannot write that, so the loop writes the digits that always
// read back ("%.17g" for X, "%.9g" for the single-precision Y): the same values, in longer
// text. Both read back to the same table, which each run checks before it measures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "output/csv_table.h"
#include "support/bench_support.h"

namespace {

using bench::require;

struct Shape {
  const char* name;
  int spectra;
  int points;
  double first, last;  // the X range
  int iterations;      // fixed, so that every repetition runs the same count
};

constexpr Shape kDiodeArray = {"diode_array", 350, 1024, 190.0, 800.0, 10};
constexpr Shape kLongSeries = {"long_series", 10800, 1340, 100.0, 3200.0, 1};

// As export takes a container's spectra: X computed from its range, single-precision Y of
// a measured look, different in every spectrum.
orvtool::SeriesSet seriesSet(const Shape& shape) {
  orvtool::SeriesSet set;
  set.xTitle = "Wavelength / nm";
  set.yTitle = "Absorbance";
  std::vector<double> x(static_cast<size_t>(shape.points));
  const double step = (shape.last - shape.first) / (shape.points - 1);
  for (int k = 0; k < shape.points; ++k) x[static_cast<size_t>(k)] = shape.first + k * step;
  set.series.reserve(static_cast<size_t>(shape.spectra));
  for (int s = 0; s < shape.spectra; ++s) {
    orvtool::Series series;
    series.label = "subfile " + std::to_string(s) + " (t = " + std::to_string(s * 0.25) + ")";
    series.x = x;
    series.y.resize(x.size());
    for (int k = 0; k < shape.points; ++k) {
      const double v = 0.8 * std::exp(-std::pow((k - 300 - 0.1 * s) / 90.0, 2)) +
                       0.05 * std::sin(0.02 * k + 0.3 * s) + 0.0001 * k;
      series.y[static_cast<size_t>(k)] = static_cast<float>(v);
    }
    series.singlePrecision = true;
    set.series.push_back(std::move(series));
  }
  return set;
}

// Each set is made once per process and checked once.
const orvtool::SeriesSet& setOf(const Shape& shape) {
  static orvtool::SeriesSet sets[2];
  orvtool::SeriesSet& set = sets[&shape == &kDiodeArray ? 0 : 1];
  if (set.series.empty()) set = seriesSet(shape);
  return set;
}

// The plain loop: a formatted write per cell into the stdio buffer.
void printCsv(FILE* file, const orvtool::SeriesSet& set) {
  std::fputs(set.xTitle.c_str(), file);
  for (const orvtool::Series& s : set.series)
    std::fprintf(file, ",%s: %s", s.label.c_str(), set.yTitle.c_str());
  std::fputs("\r\n", file);
  const size_t rows = set.series.front().y.size();
  for (size_t row = 0; row < rows; ++row) {
    std::fprintf(file, "%.17g", set.series.front().x[row]);
    for (const orvtool::Series& s : set.series) std::fprintf(file, ",%.9g", s.y[row]);
    std::fputs("\r\n", file);
  }
}

// The cells of a table, read back: the heading row as text, the X of each row as a double
// and every Y as a single-precision number.
struct Table {
  std::string heading;
  std::vector<double> values;
};

Table readBack(const std::string& text) {
  Table table;
  const size_t headingEnd = text.find("\r\n");
  require(headingEnd != std::string::npos, "a heading row");
  table.heading = text.substr(0, headingEnd);
  const char* at = text.c_str() + headingEnd + 2;
  const char* end = text.c_str() + text.size();
  bool rowStart = true;
  while (at < end) {
    char* cellEnd = nullptr;
    table.values.push_back(rowStart ? std::strtod(at, &cellEnd) : std::strtof(at, &cellEnd));
    require(cellEnd != at, "a number in every cell");
    at = cellEnd;
    rowStart = *at != ',';
    if (rowStart) {
      require(std::string_view(at, 2) == "\r\n", "a row end");
      at += 2;
    } else {
      ++at;
    }
  }
  return table;
}

std::string ourText(const orvtool::SeriesSet& set) {
  std::ostringstream out;
  orvtool::writeCsv(out, set);
  return out.str();
}

std::string printedText(const orvtool::SeriesSet& set) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  require(memory != nullptr, "open_memstream");
  printCsv(memory, set);
  std::fclose(memory);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

// The figures compare equal work only when both sides write the same table.
void requireSameTable(const Shape& shape) {
  static bool checked[2];
  bool& done = checked[&shape == &kDiodeArray ? 0 : 1];
  if (done) return;
  const orvtool::SeriesSet& set = setOf(shape);
  const Table ours = readBack(ourText(set));
  const Table printed = readBack(printedText(set));
  require(ours.heading == printed.heading, "the same heading row on both sides");
  require(ours.values == printed.values, "the same values on both sides");
  done = true;
}

enum class Sink { kNull, kFile };

const char* nameOf(Sink sink) { return sink == Sink::kNull ? "devnull" : "file"; }

std::string pathOf(Sink sink) {
  return sink == Sink::kNull ? std::string("/dev/null") : bench::scratchFile("export.csv");
}

void ourExport(benchmark::State& state, const Shape& shape, Sink sink) {
  const std::string path = pathOf(sink);
  bench::guarded(state, [&] {
    requireSameTable(shape);
    const orvtool::SeriesSet& set = setOf(shape);
    for (auto _ : state) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      orvtool::writeCsv(out, set);
      out.close();
      require(static_cast<bool>(out), "writing the CSV file");
    }
  });
  if (sink == Sink::kFile) bench::removeFile(path);
}

void printfExport(benchmark::State& state, const Shape& shape, Sink sink) {
  const std::string path = pathOf(sink);
  bench::guarded(state, [&] {
    requireSameTable(shape);
    const orvtool::SeriesSet& set = setOf(shape);
    for (auto _ : state) {
      FILE* file = std::fopen(path.c_str(), "wb");
      require(file != nullptr, "fopen");
      printCsv(file, set);
      require(std::fclose(file) == 0, "fclose");
    }
  });
  if (sink == Sink::kFile) bench::removeFile(path);
}

void registerAll() {
  for (const Shape* shape : {&kDiodeArray, &kLongSeries}) {
    for (const Sink sink : {Sink::kNull, Sink::kFile}) {
      const std::string suffix = std::string("/") + shape->name + "/" + nameOf(sink);
      const auto add = [&](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(
            (name + suffix).c_str(),
            [=](benchmark::State& state) { function(state, *shape, sink); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(shape->iterations);
      };
      add("orvtool_csv", ourExport);
      add("fprintf_csv", printfExport);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
