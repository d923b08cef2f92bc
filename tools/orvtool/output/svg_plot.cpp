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

// Twenty colours apart from each other and from white: first the seven of Okabe and Ito,
// which stay apart for the common colour-vision deficiencies, then thirteen more chosen to
// stay apart from them and from each other.
constexpr const char* kColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00",
                                    "#56B4E9", "#000000", "#000080", "#661100", "#DDCC77",
                                    "#E15759", "#1A85FF", "#882255", "#8C564B", "#2CA02C",
                                    "#008080", "#9467BD", "#808000", "#FF9DA7", "#17BECF"};
// After each round of the colours, the next dash pattern (empty: solid).
constexpr const char* kDashes[] = {"", "6 3", "2 2", "8 3 2 3"};

constexpr double kCharWidth = 7;   // an estimate of the width of a character at 12 px
constexpr double kRowHeight = 18;  // of a legend entry
constexpr double kBottom = 70;     // room for the X tick labels and title
constexpr double kYTitleRoom = 34;

struct LineStyle {
  const char* colour;
  const char* dash;
};

LineStyle lineStyle(size_t index) {
  const size_t colours = std::size(kColours);
  return {kColours[index % colours], kDashes[index / colours % std::size(kDashes)]};
}

void writeStyle(std::ostream& out, const LineStyle& style) {
  out << "stroke=\"" << style.colour << '"';
  if (*style.dash != '\0') out << " stroke-dasharray=\"" << style.dash << '"';
}

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Characters, not bytes, of UTF-8 text.
size_t characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// At most `most` characters of `text`, the last of them an ellipsis when it was cut.
std::string shortened(const std::string& text, size_t most) {
  if (characters(text) <= most) return text;
  size_t kept = 0, at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (kept + 1 == most) break;
    ++kept;
  }
  return text.substr(0, at) + "\u2026";
}

bool finitePoint(const Series& s, size_t i) {
  return std::isfinite(s.x[i]) && std::isfinite(s.y[i]);
}

struct Point {
  double x, y;
};

// The image's parts in pixels, and its scales.
struct Frame {
  double width = 0, height = 0;
  double left = 0, top = 0, plotWidth = 0, plotHeight = 0;
  Scale xs, ys;
  bool xHighToLow = false;
  size_t legendRows = 0;  // entries the legend shows, its last perhaps "… and N more"
  double legendWidth = 0;

  double column(double x) const {
    const double at = xs.fraction(x);
    return left + (xHighToLow ? 1 - at : at) * plotWidth;
  }
  double row(double y) const { return top + plotHeight - ys.fraction(y) * plotHeight; }
  Point pixel(Point p) const { return {column(p.x), row(p.y)}; }
};

// The part of the segment a..b inside the scales' box (Liang and Barsky), in halves so that no
// difference overflows; false when none of it is. Where the segment crosses an edge, the
// coordinate across that edge is the edge's own and the other is taken from the nearer end,
// so that a value far outside leaves the part inside as it is.
bool clip(const Frame& frame, Point& a, Point& b) {
  const Point from{a.x / 2, a.y / 2}, to{b.x / 2, b.y / 2};
  const Point step{to.x - from.x, to.y - from.y};
  const double box[4] = {frame.xs.low / 2, frame.xs.high / 2, frame.ys.low / 2, frame.ys.high / 2};
  const double edges[4][2] = {{-step.x, from.x - box[0]},
                              {step.x, box[1] - from.x},
                              {-step.y, from.y - box[2]},
                              {step.y, box[3] - from.y}};
  double enter = 0, leave = 1;
  int enterEdge = -1, leaveEdge = -1;
  for (int edge = 0; edge < 4; ++edge) {
    const auto [direction, room] = edges[edge];
    if (direction == 0) {
      if (room < 0) return false;
      continue;
    }
    const double t = room / direction;
    if (direction < 0 && t > enter) {
      enter = t;
      enterEdge = edge;
    } else if (direction > 0 && t < leave) {
      leave = t;
      leaveEdge = edge;
    }
    if (enter > leave) return false;
  }
  auto along = [](double t, double start, double end, double delta) {
    return t <= 0.5 ? start + t * delta : end - (1 - t) * delta;
  };
  auto at = [&](double t, int edge) {
    Point p{along(t, from.x, to.x, step.x), along(t, from.y, to.y, step.y)};
    (edge < 2 ? p.x : p.y) = box[edge];
    return Point{std::clamp(p.x, box[0], box[1]) * 2, std::clamp(p.y, box[2], box[3]) * 2};
  };
  if (leaveEdge >= 0) b = at(leave, leaveEdge);
  if (enterEdge >= 0) a = at(enter, enterEdge);
  return true;
}

// Where a run has far more points than the plot has pixel columns, each column keeps its
// lowest and highest point, in their order.
std::vector<Point> thinned(const std::vector<Point>& run, double plotWidth) {
  if (run.size() <= static_cast<size_t>(4 * plotWidth)) return run;
  std::vector<Point> kept;
  size_t low = 0, high = 0;
  auto flush = [&] {
    kept.push_back(run[std::min(low, high)]);
    if (low != high) kept.push_back(run[std::max(low, high)]);
  };
  for (size_t i = 1; i < run.size(); ++i) {
    if (std::floor(run[i].x) != std::floor(run[low].x)) {
      flush();
      low = high = i;
    } else {
      if (run[i].y > run[low].y) low = i;  // pixel rows grow downwards
      if (run[i].y < run[high].y) high = i;
    }
  }
  flush();
  return kept;
}

// The pixels of one spectrum inside the plot area, in runs: a value that is not finite, or a
// stretch outside the scales, ends a run.
std::vector<std::vector<Point>> runsOf(const Series& s, const Frame& frame) {
  std::vector<std::vector<Point>> runs;
  std::vector<Point> run;
  auto endRun = [&] {
    if (run.size() > 1) runs.push_back(thinned(run, frame.plotWidth));
    run.clear();
  };
  for (size_t i = 1; i < s.y.size(); ++i) {
    if (!finitePoint(s, i - 1) || !finitePoint(s, i)) {
      endRun();
      continue;
    }
    Point a{s.x[i - 1], s.y[i - 1]}, b{s.x[i], s.y[i]};
    const Point end = b;
    if (!clip(frame, a, b)) {
      endRun();
      continue;
    }
    if (run.empty() || a.x != s.x[i - 1] || a.y != s.y[i - 1]) {
      endRun();
      run.push_back(frame.pixel(a));
    }
    run.push_back(frame.pixel(b));
    if (b.x != end.x || b.y != end.y) endRun();
  }
  endRun();
  return runs;
}

struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

Scale xScaleOf(const SeriesSet& set, const PlotLayout& layout, int ticks) {
  if (layout.xRange) return scaleBetween(layout.xRange->low, layout.xRange->high, ticks);
  Extent x;
  for (const Series& s : set.series) {
    for (size_t i = 0; i < s.y.size(); ++i) {
      if (finitePoint(s, i)) x.add(s.x[i]);
    }
  }
  return niceScale(x.low, x.high, ticks);
}

// Y where the segment a..b crosses x (between their X values), in halves so that nothing
// overflows.
double yAt(double x, const Point& a, const Point& b) {
  const double t = (x / 2 - a.x / 2) / (b.x / 2 - a.x / 2);
  return (a.y / 2 + t * (b.y / 2 - a.y / 2)) * 2;
}

// Over the lines between the ends of the X scale: the values there, and where the lines cross
// the ends.
Scale yScaleOf(const SeriesSet& set, const PlotLayout& layout, const Scale& xs, int ticks) {
  if (layout.yRange) return scaleBetween(layout.yRange->low, layout.yRange->high, ticks);
  Extent y;
  for (const Series& s : set.series) {
    for (size_t i = 0; i < s.y.size(); ++i) {
      if (!finitePoint(s, i)) continue;
      if (s.x[i] >= xs.low && s.x[i] <= xs.high) y.add(s.y[i]);
      if (i == 0 || !finitePoint(s, i - 1)) continue;
      const Point a{s.x[i - 1], s.y[i - 1]}, b{s.x[i], s.y[i]};
      for (double end : {xs.low, xs.high}) {
        if ((a.x < end && end < b.x) || (b.x < end && end < a.x)) y.add(yAt(end, a, b));
      }
    }
  }
  return niceScale(y.low, y.high, ticks);
}

size_t widestLabel(const Scale& scale) {
  size_t widest = 0;
  for (double tick : scale.ticks) widest = std::max(widest, tickLabel(tick, scale.step).size());
  return widest;
}

// Sizes the plot area around the tick labels and the legend, then fits the ticks to it.
Frame frameOf(const SeriesSet& set, const PlotLayout& layout) {
  Frame frame;
  frame.width = layout.width;
  frame.height = layout.height;
  frame.xHighToLow = layout.xHighToLow;
  frame.top = 24 + (layout.title.empty() ? 0 : 26) + (layout.subtitle.empty() ? 0 : 18);
  frame.plotHeight = std::max(frame.height - frame.top - kBottom, 20.0);

  // The Y scale takes the values inside the X scale's ends: the X range given, or else ends that
  // enclose every value, however many ticks lie between them.
  const Scale roughX = xScaleOf(set, layout, 10);
  const int yTicks = std::clamp(static_cast<int>(frame.plotHeight / 73), 3, 15);
  frame.ys = yScaleOf(set, layout, roughX, yTicks);
  frame.left =
      std::clamp(kYTitleRoom + kCharWidth * static_cast<double>(widestLabel(frame.ys)) + 12, 60.0,
                 0.4 * frame.width);

  double right = 30;
  if (set.series.size() > 1) {
    size_t longest = 0;
    for (const Series& s : set.series) longest = std::max(longest, characters(s.label));
    frame.legendWidth =
        std::min(40 + kCharWidth * static_cast<double>(longest), 0.35 * frame.width);
    right = frame.legendWidth + 20;
    frame.legendRows = std::min(
        set.series.size(), static_cast<size_t>(std::max(1.0, (frame.plotHeight - 8) / kRowHeight)));
  }
  frame.plotWidth = std::max(frame.width - frame.left - right, 20.0);

  // As many X ticks as leave room between their labels.
  for (int ticks = std::clamp(static_cast<int>(frame.plotWidth / 78), 2, 20);; --ticks) {
    frame.xs = xScaleOf(set, layout, ticks);
    const double intervals = static_cast<double>(std::max<size_t>(frame.xs.ticks.size(), 2) - 1);
    const double spacing = frame.plotWidth / intervals;
    if (ticks <= 2 || kCharWidth * static_cast<double>(widestLabel(frame.xs)) + 12 <= spacing)
      break;
  }
  return frame;
}

// Grid, ticks and their labels, the frame of the plot area and the axis titles.
void writeAxes(std::ostream& out, const SeriesSet& set, const Frame& f) {
  const double bottom = f.top + f.plotHeight;
  out << "<g class=\"x-axis\" stroke=\"#000\">\n";
  for (double tick : f.xs.ticks) {
    const std::string px = fixed(f.column(tick));
    out << "<line x1=\"" << px << "\" y1=\"" << f.top << "\" x2=\"" << px << "\" y2=\"" << bottom
        << "\" stroke=\"#e4e4e4\"/>\n"
        << "<line x1=\"" << px << "\" y1=\"" << bottom << "\" x2=\"" << px << "\" y2=\""
        << bottom + 6 << "\"/>\n"
        << "<text class=\"tick\" x=\"" << px << "\" y=\"" << bottom + 20
        << "\" text-anchor=\"middle\" stroke=\"none\">" << tickLabel(tick, f.xs.step)
        << "</text>\n";
  }
  out << "</g>\n<g class=\"y-axis\" stroke=\"#000\">\n";
  for (double tick : f.ys.ticks) {
    const double py = f.row(tick);
    out << "<line x1=\"" << f.left << "\" y1=\"" << fixed(py) << "\" x2=\"" << f.left + f.plotWidth
        << "\" y2=\"" << fixed(py) << "\" stroke=\"#e4e4e4\"/>\n"
        << "<line x1=\"" << f.left - 6 << "\" y1=\"" << fixed(py) << "\" x2=\"" << f.left
        << "\" y2=\"" << fixed(py) << "\"/>\n"
        << "<text class=\"tick\" x=\"" << f.left - 9 << "\" y=\"" << fixed(py + 4)
        << "\" text-anchor=\"end\" stroke=\"none\">" << tickLabel(tick, f.ys.step) << "</text>\n";
  }
  out << "</g>\n"
      << "<rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << f.plotWidth
      << "\" height=\"" << f.plotHeight << "\" fill=\"none\" stroke=\"#000\"/>\n"
      << "<text class=\"axis-title\" x=\"" << fixed(f.left + f.plotWidth / 2) << "\" y=\""
      << f.height - 22 << "\" text-anchor=\"middle\">" << markup::xml(set.xTitle) << "</text>\n"
      << "<text class=\"axis-title\" transform=\"translate(22 " << fixed(f.top + f.plotHeight / 2)
      << ") rotate(-90)\" text-anchor=\"middle\">" << markup::xml(set.yTitle) << "</text>\n";
}

// The spectra, clipped to the plot area.
void writeSeries(std::ostream& out, const SeriesSet& set, const Frame& f) {
  out << "<clipPath id=\"plot-area\"><rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\""
      << f.plotWidth << "\" height=\"" << f.plotHeight
      << "\"/></clipPath>\n<g clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"1.2\">\n";
  for (size_t i = 0; i < set.series.size(); ++i) {
    out << "<g class=\"series\" ";
    writeStyle(out, lineStyle(i));
    out << ">\n";
    for (const auto& run : runsOf(set.series[i], f)) {
      out << "<polyline points=\"";
      for (size_t k = 0; k < run.size(); ++k)
        out << (k > 0 ? " " : "") << fixed(run[k].x) << ',' << fixed(run[k].y);
      out << "\"/>\n";
    }
    out << "</g>\n";
  }
  out << "</g>\n";
}

// The legend, right of the plot area; the entries it has no room for are counted in its last.
void writeLegend(std::ostream& out, const SeriesSet& set, const Frame& f) {
  const double boxLeft = f.left + f.plotWidth + 10;
  const size_t characterRoom =
      static_cast<size_t>(std::max(4.0, (f.legendWidth - 40) / kCharWidth));
  out << "<g class=\"legend\">\n<rect x=\"" << fixed(boxLeft) << "\" y=\"" << f.top << "\" width=\""
      << fixed(f.legendWidth) << "\" height=\""
      << fixed(8 + kRowHeight * static_cast<double>(f.legendRows))
      << "\" fill=\"white\" stroke=\"#999\"/>\n";
  const size_t shown = f.legendRows < set.series.size() ? f.legendRows - 1 : f.legendRows;
  for (size_t i = 0; i < f.legendRows; ++i) {
    const double y = f.top + 15 + kRowHeight * static_cast<double>(i);
    if (i == shown) {
      out << "<text class=\"more\" x=\"" << fixed(boxLeft + 8) << "\" y=\"" << fixed(y)
          << "\">\u2026 and " << set.series.size() - shown << " more</text>\n";
      break;
    }
    out << "<line x1=\"" << fixed(boxLeft + 8) << "\" y1=\"" << fixed(y - 4) << "\" x2=\""
        << fixed(boxLeft + 28) << "\" y2=\"" << fixed(y - 4) << "\" ";
    writeStyle(out, lineStyle(i));
    out << " stroke-width=\"2\"/>\n"
        << "<text x=\"" << fixed(boxLeft + 34) << "\" y=\"" << fixed(y) << "\">"
        << markup::xml(shortened(set.series[i].label, characterRoom)) << "</text>\n";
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

void writeSvg(std::ostream& out, const SeriesSet& set, const PlotLayout& layout) {
  const Frame frame = frameOf(set, layout);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\""
      << layout.height << "\" viewBox=\"0 0 " << layout.width << ' ' << layout.height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (!layout.title.empty()) {
    out << "<text class=\"title\" x=\"" << fixed(frame.width / 2)
        << "\" y=\"30\" text-anchor=\"middle\" font-size=\"15\">" << markup::xml(layout.title)
        << "</text>\n";
  }
  if (!layout.subtitle.empty()) {
    out << "<text class=\"subtitle\" x=\"" << fixed(frame.width / 2) << "\" y=\""
        << (layout.title.empty() ? 30 : 48) << "\" text-anchor=\"middle\">"
        << markup::xml(layout.subtitle) << "</text>\n";
  }
  writeAxes(out, set, frame);
  writeSeries(out, set, frame);
  if (frame.legendRows > 0) writeLegend(out, set, frame);
  out << "</svg>\n";
}

}  // namespace orvtool
