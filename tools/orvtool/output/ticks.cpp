#include "output/ticks.h"

#include <cmath>
#include <cstdio>

namespace orvtool {

Scale niceScale(double min, double max, int targetTicks) {
  if (!std::isfinite(min) || !std::isfinite(max) || min > max) {
    min = 0;
    max = 1;
  }
  if (max == min) {
    const double spread = min == 0 ? 1.0 : std::fabs(min) * 0.1;
    min -= spread;
    max += spread;
  }
  // The smallest nice step that covers the range in at most targetTicks - 1 intervals.
  const int intervals = std::max(1, targetTicks - 1);
  const double raw = (max - min) / intervals;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  Scale scale;
  for (int k = 0;; ++k) {
    static constexpr double kNice[] = {1, 2, 2.5, 5};
    const double step = kNice[k % 4] * magnitude;
    if (k % 4 == 3) magnitude *= 10;
    const double first = std::floor(min / step + 1e-9);
    const double last = std::ceil(max / step - 1e-9);
    if (last - first <= intervals || k >= 12) {
      scale.step = step;
      scale.low = first * step;
      scale.high = last * step;
      for (double t = first; t <= last + 0.5; t += 1) scale.ticks.push_back(t * step);
      return scale;
    }
  }
}

std::string tickLabel(double value, double step) {
  if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0" from rounding
  char text[32];
  const double largest = std::max(std::fabs(value), step);
  if (largest >= 1e7 || step < 1e-4) {
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
  }
  int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  if (std::fabs(mantissa - 2.5) < 1e-6) ++decimals;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace orvtool
