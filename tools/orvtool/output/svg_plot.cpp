#include "output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "output/markup.h"
#include "output/ticks.h"

namespace orvtool {

namespace {

constexpr double kWidth = 900;
constexpr double kHeight = 560;
constexpr double kLeft = 90;
constexpr double kRight = 30;
constexpr double kTop = 50;
constexpr double kBottom = 70;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

struct Point {
  double x, y;
};

bool finitePoint(const Series& s, size_t i) {
  return std::isfinite(s.x[i]) && std::isfinite(s.y[i]);
}

// The pixel column of a horizontal position, which lies on the plot area for values inside
// the scale; anything else (not even a number) falls to the column left of the image.
int columnOf(double x) { return x >= 0 && x <= kWidth ? static_cast<int>(x) : -1; }

// The pixels of one spectrum, in runs of finite values. Where there are far more points than
// pixel columns, each column keeps its lowest and highest point, in their order.
std::vector<std::vector<Point>> runsOf(const Series& s, const Scale& xs, const Scale& ys) {
  std::vector<std::vector<Point>> runs(1);
  const bool thin = s.y.size() > static_cast<size_t>(4 * kPlotWidth);
  int column = std::numeric_limits<int>::min();
  size_t low = 0, high = 0;
  auto pixel = [&](size_t i) {
    return Point{kLeft + xs.fraction(s.x[i]) * kPlotWidth,
                 kTop + kPlotHeight - ys.fraction(s.y[i]) * kPlotHeight};
  };
  auto flushColumn = [&] {
    if (column == std::numeric_limits<int>::min()) return;
    runs.back().push_back(pixel(std::min(low, high)));
    if (low != high) runs.back().push_back(pixel(std::max(low, high)));
  };
  for (size_t i = 0; i < s.y.size(); ++i) {
    if (!finitePoint(s, i)) {
      flushColumn();
      column = std::numeric_limits<int>::min();
      if (!runs.back().empty()) runs.emplace_back();
      continue;
    }
    if (!thin) {
      runs.back().push_back(pixel(i));
      continue;
    }
    const int c = columnOf(pixel(i).x);
    if (c != column) {
      flushColumn();
      column = c;
      low = high = i;
    } else {
      if (s.y[i] < s.y[low]) low = i;
      if (s.y[i] > s.y[high]) high = i;
    }
  }
  flushColumn();
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

struct Bounds {
  Scale x, y;
};

// Scales over the finite values of every spectrum, with ticks at nice numbers.
Bounds boundsOf(const SeriesSet& set) {
  double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
  for (const Series& s : set.series) {
    for (size_t i = 0; i < s.y.size(); ++i) {
      if (!finitePoint(s, i)) continue;
      xMin = std::min(xMin, s.x[i]);
      xMax = std::max(xMax, s.x[i]);
      yMin = std::min(yMin, s.y[i]);
      yMax = std::max(yMax, s.y[i]);
    }
  }
  return {niceScale(xMin, xMax, 10), niceScale(yMin, yMax, 6)};
}

// Grid, ticks and their labels, the frame of the plot area and the axis titles.
void writeAxes(std::ostream& out, const SeriesSet& set, const Scale& xs, const Scale& ys) {
  out << "<g class=\"x-axis\" stroke=\"#000\">\n";
  for (double tick : xs.ticks) {
    const double px = kLeft + xs.fraction(tick) * kPlotWidth;
    out << "<line x1=\"" << fixed(px) << "\" y1=\"" << kTop << "\" x2=\"" << fixed(px) << "\" y2=\""
        << kTop + kPlotHeight << "\" stroke=\"#e4e4e4\"/>\n"
        << "<line x1=\"" << fixed(px) << "\" y1=\"" << kTop + kPlotHeight << "\" x2=\"" << fixed(px)
        << "\" y2=\"" << kTop + kPlotHeight + 6 << "\"/>\n"
        << "<text class=\"tick\" x=\"" << fixed(px) << "\" y=\"" << kTop + kPlotHeight + 20
        << "\" text-anchor=\"middle\" stroke=\"none\">" << tickLabel(tick, xs.step) << "</text>\n";
  }
  out << "</g>\n<g class=\"y-axis\" stroke=\"#000\">\n";
  for (double tick : ys.ticks) {
    const double py = kTop + kPlotHeight - ys.fraction(tick) * kPlotHeight;
    out << "<line x1=\"" << kLeft << "\" y1=\"" << fixed(py) << "\" x2=\"" << kLeft + kPlotWidth
        << "\" y2=\"" << fixed(py) << "\" stroke=\"#e4e4e4\"/>\n"
        << "<line x1=\"" << kLeft - 6 << "\" y1=\"" << fixed(py) << "\" x2=\"" << kLeft
        << "\" y2=\"" << fixed(py) << "\"/>\n"
        << "<text class=\"tick\" x=\"" << kLeft - 9 << "\" y=\"" << fixed(py + 4)
        << "\" text-anchor=\"end\" stroke=\"none\">" << tickLabel(tick, ys.step) << "</text>\n";
  }
  out << "</g>\n"
      << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth << "\" height=\""
      << kPlotHeight << "\" fill=\"none\" stroke=\"#000\"/>\n"
      << "<text class=\"axis-title\" x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 22
      << "\" text-anchor=\"middle\">" << markup::xml(set.xTitle) << "</text>\n"
      << "<text class=\"axis-title\" transform=\"translate(22 " << kTop + kPlotHeight / 2
      << ") rotate(-90)\" text-anchor=\"middle\">" << markup::xml(set.yTitle) << "</text>\n";
}

// The spectra, clipped to the plot area.
void writeSeries(std::ostream& out, const SeriesSet& set, const Scale& xs, const Scale& ys) {
  out << "<clipPath id=\"plot-area\"><rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\""
      << kPlotWidth << "\" height=\"" << kPlotHeight
      << "\"/></clipPath>\n<g clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"1.2\">\n";
  for (size_t i = 0; i < set.series.size(); ++i) {
    out << "<g class=\"series\" stroke=\"" << kColours[i % std::size(kColours)] << "\">\n";
    for (const auto& run : runsOf(set.series[i], xs, ys)) {
      out << "<polyline points=\"";
      for (size_t k = 0; k < run.size(); ++k)
        out << (k > 0 ? " " : "") << fixed(run[k].x) << ',' << fixed(run[k].y);
      out << "\"/>\n";
    }
    out << "</g>\n";
  }
  out << "</g>\n";
}

// The legend, in the upper right corner of the plot area.
void writeLegend(std::ostream& out, const SeriesSet& set) {
  size_t longest = 0;
  for (const Series& s : set.series) longest = std::max(longest, s.label.size());
  const double boxWidth = 40 + 7.0 * static_cast<double>(longest);
  const double boxLeft = kLeft + kPlotWidth - boxWidth - 10;
  out << "<g class=\"legend\">\n<rect x=\"" << fixed(boxLeft) << "\" y=\"" << kTop + 10
      << "\" width=\"" << fixed(boxWidth) << "\" height=\"" << 8 + 18 * set.series.size()
      << "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n";
  for (size_t i = 0; i < set.series.size(); ++i) {
    const double y = kTop + 10 + 15 + 18 * static_cast<double>(i);
    out << "<line x1=\"" << fixed(boxLeft + 8) << "\" y1=\"" << fixed(y - 4) << "\" x2=\""
        << fixed(boxLeft + 28) << "\" y2=\"" << fixed(y - 4) << "\" stroke=\""
        << kColours[i % std::size(kColours)] << "\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << fixed(boxLeft + 34) << "\" y=\"" << fixed(y) << "\">"
        << markup::xml(set.series[i].label) << "</text>\n";
  }
  out << "</g>\n";
}

}  // namespace

size_t pointsNotFinite(const SeriesSet& set) {
  size_t count = 0;
  for (const Series& s : set.series) {
    for (size_t i = 0; i < s.y.size(); ++i) count += finitePoint(s, i) ? 0 : 1;
  }
  return count;
}

void writeSvg(std::ostream& out, const SeriesSet& set, const std::string& title) {
  const Bounds bounds = boundsOf(set);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text class=\"title\" x=\"" << kWidth / 2
      << "\" y=\"28\" text-anchor=\"middle\" font-size=\"15\">" << markup::xml(title)
      << "</text>\n";
  writeAxes(out, set, bounds.x, bounds.y);
  writeSeries(out, set, bounds.x, bounds.y);
  writeLegend(out, set);
  out << "</svg>\n";
}

}  // namespace orvtool
