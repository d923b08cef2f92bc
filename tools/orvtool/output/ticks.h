#pragma once
// Axis scales whose ticks fall on nice numbers: 1, 2, 2.5 or 5 times a power of ten.
#include <string>
#include <vector>

namespace orvtool {

struct Scale {
  double low = 0;  // the axis' ends, on ticks unless a tick there would lie beyond the doubles
  double high = 1;
  double step = 1;
  std::vector<double> ticks;

  // Where `value` (between low and high) lies along the axis, from 0 at low to 1 at high; also
  // when high - low is beyond the range of doubles.
  double fraction(double value) const;
};

// A scale that covers min..max with about `targetTicks` ticks (at most the greater of
// targetTicks and 3, and never more than 51). An empty or single-valued range is widened around its
// value; a range narrower than doubles can place ticks in is widened to one they can; values that
// are not finite are not accepted. Any finite range gives finite ends, ticks and step, and low <
// high.
Scale niceScale(double min, double max, int targetTicks = 6);

// A scale from low to high exactly (low < high, both finite; else as niceScale), its ticks the
// multiples of a nice step that lie between them, about `targetTicks` of them.
Scale scaleBetween(double low, double high, int targetTicks = 6);

// A tick's label with as many decimals as the step needs ("0.5", "1200", "2.5e-06").
std::string tickLabel(double value, double step);

}  // namespace orvtool
