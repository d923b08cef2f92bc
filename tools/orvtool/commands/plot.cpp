// plot: a file's spectra as an SVG line plot.

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "commands/chart_file.h"
#include "commands/commands.h"
#include "error.h"
#include "output/axis_direction.h"
#include "output/svg_plot.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// A plot stays readable with this many lines; more are asked for by number.
constexpr int kPlotDefault = 8;
// Image sizes, in pixels, that leave room for the axes and stay within reason.
constexpr int kLeastSide = 200;
constexpr int kGreatestSide = 20000;

// A finite number that is all of `text`.
std::optional<double> numberIn(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<AxisRange> rangeOf(const std::string& option, const std::string& text) {
  if (text.empty()) return std::nullopt;
  const size_t comma = text.find(',');
  const std::optional<double> low =
      comma == std::string::npos ? std::nullopt : numberIn(std::string_view(text).substr(0, comma));
  const std::optional<double> high = comma == std::string::npos
                                         ? std::nullopt
                                         : numberIn(std::string_view(text).substr(comma + 1));
  if (!low || !high)
    throw ToolError(option + " " + text + ": not LOW,HIGH (two numbers, as in 400,4000)");
  if (!(*low < *high)) throw ToolError(option + " " + text + ": LOW must be below HIGH");
  return AxisRange{*low, *high};
}

int sideIn(const std::string& text, std::string_view side) {
  int value = 0;
  const auto [end, error] = std::from_chars(side.data(), side.data() + side.size(), value);
  const bool whole = end == side.data() + side.size() && !side.empty();
  if (!whole || (error != std::errc() && error != std::errc::result_out_of_range))
    throw ToolError("--size " + text + ": not WIDTHxHEIGHT (pixels, as in 1200x800)");
  if (error != std::errc() || value < kLeastSide || value > kGreatestSide) {
    throw ToolError("--size " + text + ": each side must be " + std::to_string(kLeastSide) +
                    " to " + std::to_string(kGreatestSide) + " pixels");
  }
  return value;
}

// All but the direction of X, which the file's X axis decides unless the options do.
PlotLayout layoutOf(const PlotOptions& plot, const ChartOptions& options) {
  PlotLayout layout;
  layout.title = plot.title.value_or(text::fileName(options.path));
  if (!plot.size.empty()) {
    const size_t x = plot.size.find_first_of("xX");
    if (x == std::string::npos)
      throw ToolError("--size " + plot.size + ": not WIDTHxHEIGHT (pixels, as in 1200x800)");
    layout.width = sideIn(plot.size, std::string_view(plot.size).substr(0, x));
    layout.height = sideIn(plot.size, std::string_view(plot.size).substr(x + 1));
  }
  layout.xRange = rangeOf("--x-range", plot.xRange);
  layout.yRange = rangeOf("--y-range", plot.yRange);
  return layout;
}

}  // namespace

int plotCommand(Context& context, const ChartOptions& options, const PlotOptions& plot) {
  PlotLayout layout = layoutOf(plot, options);
  const SeriesSet set = loadChartSeries(context, options, kPlotDefault);
  layout.xHighToLow = plot.xReverse.value_or(readsHighToLow(set.xTitle));
  // One spectrum has no legend: the default title says which it is.
  if (!plot.title && set.series.size() == 1 && set.series[0].label != layout.title)
    layout.subtitle = set.series[0].label;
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
  writeChartFile(context, options.output, set.series.size(),
                 [&](std::ostream& out) { writeSvg(out, set, layout); });
  return kSuccess;
}

}  // namespace orvtool
