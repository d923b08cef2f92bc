#include "output/ticks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvtool {

namespace {

// Ticks lie at least this many units in the last place of the largest value apart, so that
// each is a double of its own and they stay evenly spaced.
constexpr double kResolutionUlps = 16;
constexpr int kMostIntervals = 50;

// The least step between ticks near `magnitude` (>= 0).
double finestStep(double magnitude) {
  const double ulp = magnitude - std::nextafter(magnitude, 0.0);
  return kResolutionUlps * std::max(ulp, std::numeric_limits<double>::denorm_min());
}

// The ticks a step gives over min..max: outward, the multiples of the step that enclose the
// range; else those that lie within it.
struct TickSpan {
  double first = 0, last = 0;  // in steps
};
TickSpan ticksOver(double min, double max, double step, bool outward) {
  if (outward) return {std::floor(min / step + 1e-9), std::ceil(max / step - 1e-9)};
  return {std::ceil(min / step - 1e-9), std::floor(max / step + 1e-9)};
}

// The smallest nice step that gives at most `intervals` intervals over min..max (min < max),
// and no finer than the doubles there. The span itself may overflow: then it is taken in
// halves.
double niceStep(double min, double max, int intervals, bool outward) {
  const double finest = finestStep(std::max(std::fabs(min), std::fabs(max)));
  const double span = max - min;
  const double logRaw = std::isfinite(span)
                            ? std::log10(std::max(span / intervals, finest))
                            : std::log10(max / 2 - min / 2) + std::log10(2.0 / intervals);
  double magnitude = std::pow(10.0, std::floor(logRaw));
  double step = 0;
  for (int k = 0; k <= 12; ++k) {
    static constexpr double kNice[] = {1, 2, 2.5, 5};
    const double candidate = kNice[k % 4] * magnitude;
    if (k % 4 == 3) magnitude *= 10;
    if (!std::isfinite(candidate)) break;  // the last finite one is kept
    if (candidate < finest) continue;
    step = candidate;
    const TickSpan ticks = ticksOver(min, max, step, outward);
    if (ticks.last - ticks.first <= intervals) break;
  }
  return step;
}

// The ticks from `first` (in steps) over `count` intervals; none when count is negative.
void addTicks(Scale& scale, double first, double count) {
  if (count < 0) return;
  const int drawn = count >= 0 && count <= kMostIntervals ? static_cast<int>(count) : 0;
  for (int i = 0; i <= drawn; ++i) scale.ticks.push_back((first + i) * scale.step);
}

}  // namespace

double Scale::fraction(double value) const {
  const double span = high - low;
  if (std::isfinite(span)) return (value - low) / span;
  return (value / 2 - low / 2) / (high / 2 - low / 2);
}

Scale niceScale(double min, double max, int targetTicks) {
  if (!std::isfinite(min) || !std::isfinite(max) || min > max) {
    min = 0;
    max = 1;
  }
  const int intervals = std::clamp(targetTicks - 1, 1, kMostIntervals);
  if (max == min) {
    const double spread =
        min == 0 ? 1.0 : std::max(std::fabs(min) * 0.1, intervals * finestStep(std::fabs(min)));
    min = std::max(min - spread, -DBL_MAX);
    max = std::min(max + spread, DBL_MAX);
  }
  Scale scale;
  scale.step = niceStep(min, max, intervals, true);
  // Since step >= finest, min / step and max / step are below 2^50: whole numbers held exactly.
  auto [first, last] = ticksOver(min, max, scale.step, true);
  if (last <= first) last = first + 1;
  scale.low = first * scale.step;
  scale.high = last * scale.step;
  // An end on a tick beyond the doubles is pulled in to the values' own end.
  if (!std::isfinite(scale.low)) {
    first += 1;
    scale.low = min;
  }
  if (!std::isfinite(scale.high)) {
    last -= 1;
    scale.high = max;
  }
  addTicks(scale, first, last - first);
  return scale;
}

Scale scaleBetween(double low, double high, int targetTicks) {
  if (!std::isfinite(low) || !std::isfinite(high) || !(low < high))
    return niceScale(low, high, targetTicks);
  const int intervals = std::clamp(targetTicks - 1, 1, kMostIntervals);
  Scale scale;
  scale.low = low;
  scale.high = high;
  scale.step = niceStep(low, high, intervals, false);
  const TickSpan ticks = ticksOver(low, high, scale.step, false);
  addTicks(scale, ticks.first, ticks.last - ticks.first);
  return scale;
}

std::string tickLabel(double value, double step) {
  char text[32];
  if (!std::isfinite(value) || !std::isfinite(step) || step <= 0) {
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0" from rounding
  const double largest = std::max(std::fabs(value), step);
  const double stepDecade = std::floor(std::log10(step) + 1e-9);
  const bool quarter = std::fabs(step / std::pow(10.0, stepDecade) - 2.5) < 1e-6;
  if (largest >= 1e7 || step < 1e-4) {
    // The significant digits the step needs, so that a tick the doubles only come near (as
    // subnormal ones do) reads as its nice number.
    const double digits = std::floor(std::log10(largest)) - stepDecade + 1 + (quarter ? 1 : 0);
    std::snprintf(text, sizeof text, "%.*g", static_cast<int>(std::clamp(digits, 1.0, 17.0)),
                  value);
    return text;
  }
  // Here 1e-4 <= step < 1e7.
  // A step of 2.5, 0.25... takes one decimal more than its decade; 25 or 250 none.
  const int decimals = std::max(0, static_cast<int>(-stepDecade) + (quarter ? 1 : 0));
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace orvtool
