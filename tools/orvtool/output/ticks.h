#pragma once
// Axis scales whose ticks fall on nice numbers: 1, 2, 2.5 or 5 times a power of ten.
#include <string>
#include <vector>

namespace orvtool {

struct Scale {
  double low = 0;   // the axis' ends, on ticks
  double high = 1;
  double step = 1;
  std::vector<double> ticks;
};

// A scale that covers min..max with about `targetTicks` ticks. An empty or single-valued
// range is widened around its value; values that are not finite are not accepted.
Scale niceScale(double min, double max, int targetTicks = 6);

// A tick's label with as many decimals as the step needs ("0.5", "1200", "2.5e-06").
std::string tickLabel(double value, double step);

}  // namespace orvtool
