// Scales of plot axes: ends and ticks on nice numbers, labels with the decimals the step needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output/ticks.h"
#include "support/watchdog.h"

namespace orvtool {
namespace {

TEST(NiceScale, CoversTheRangeWithTicksOnNiceSteps) {
  struct Case {
    double min, max;
    int target;
    double low, high, step;
  };
  const Case cases[] = {
      {449.4, 3990, 9, 0, 4000, 500},
      {449.4, 4000.5, 9, 0, 5000, 1000},  // 500 would take 9 intervals
      {0, 24, 6, 0, 25, 5},
      {0.013, 0.087, 6, 0, 0.1, 0.02},
      {-3.2, 7.9, 6, -5, 10, 5},  // steps of 2 and 2.5 would need 6 intervals
      {1e-7, 3e-7, 5, 1e-7, 3e-7, 0.5e-7},
      {1200, 1200, 6, 1000, 1400, 100},  // one value: widened by a tenth each way
      {0, 0, 6, -1, 1, 0.5},
  };
  for (const Case& c : cases) {
    const Scale scale = niceScale(c.min, c.max, c.target);
    EXPECT_NEAR(scale.step, c.step, c.step * 1e-9) << c.min << " .. " << c.max;
    EXPECT_NEAR(scale.low, c.low, c.step * 1e-9) << c.min << " .. " << c.max;
    EXPECT_NEAR(scale.high, c.high, c.step * 1e-9) << c.min << " .. " << c.max;
    EXPECT_LE(scale.low, c.min + c.step * 1e-9);
    EXPECT_GE(scale.high, c.max - c.step * 1e-9);
    ASSERT_FALSE(scale.ticks.empty());
    EXPECT_NEAR(scale.ticks.front(), scale.low, c.step * 1e-9);
    EXPECT_NEAR(scale.ticks.back(), scale.high, c.step * 1e-9);
    EXPECT_LE(static_cast<int>(scale.ticks.size()), c.target);
  }
}

// Ranges at the edges of the doubles: a few ticks, all finite, in order, labelled apart, and
// found at once (a span too narrow for the doubles once made the loop over ticks endless).
TEST(NiceScale, GivesFewFiniteTicksForAnyFiniteRange) {
  struct Case {
    const char* name;
    double min, max;
    int target;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"a subnormal span", 5e-324, 1e-323, 10, {"0", "1e-322"}},
      {"one subnormal value",
       5e-324,
       5e-324,
       6,
       {"-4e-322", "-2e-322", "0", "2e-322", "4e-322", "6e-322"}},
      {"one value at the largest double",
       DBL_MAX,
       DBL_MAX,
       6,
       {"1.6e+308", "1.65e+308", "1.7e+308", "1.75e+308"}},
      {"one value at the lowest double",
       -DBL_MAX,
       -DBL_MAX,
       6,
       {"-1.75e+308", "-1.7e+308", "-1.65e+308", "-1.6e+308"}},
      {"a span beyond the doubles",
       -1e308,
       1e308,
       10,
       {"-1e+308", "-7.5e+307", "-5e+307", "-2.5e+307", "0", "2.5e+307", "5e+307", "7.5e+307",
        "1e+308"}},
      {"every double, in one interval", -DBL_MAX, DBL_MAX, 2, {"-1e+308", "0", "1e+308"}},
      {"large values a few units apart", 1e16, 1e16 + 8, 10, {"1e+16", "1.000000000000005e+16"}},
      {"large values one unit apart", 1e15, 1e15 + 1, 10, {"1000000000000000", "1000000000000002"}},
  };
  std::vector<Scale> scales;
  test::withinTime(std::chrono::seconds(5), "niceScale", [&] {
    for (const Case& c : cases) scales.push_back(niceScale(c.min, c.max, c.target));
  });
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const Scale& scale = scales[k];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(std::isfinite(scale.low) && std::isfinite(scale.high) && std::isfinite(scale.step));
    EXPECT_LT(scale.low, scale.high);
    EXPECT_LE(scale.low, c.min);
    EXPECT_GE(scale.high, c.max);
    EXPECT_GT(scale.step, 0);
    ASSERT_FALSE(scale.ticks.empty());
    EXPECT_LE(scale.ticks.size(), static_cast<size_t>(std::max(c.target, 3)));
    std::vector<std::string> labels;
    for (size_t i = 0; i < scale.ticks.size(); ++i) {
      EXPECT_TRUE(std::isfinite(scale.ticks[i]));
      EXPECT_TRUE(scale.low <= scale.ticks[i] && scale.ticks[i] <= scale.high) << scale.ticks[i];
      if (i > 0) {
        EXPECT_LT(scale.ticks[i - 1], scale.ticks[i]);
      }
      labels.push_back(tickLabel(scale.ticks[i], scale.step));
    }
    EXPECT_EQ(labels, c.labels);
    // Where the values fall along the axis, also when its span is beyond the doubles.
    for (double value : {c.min, c.max}) {
      const double at = scale.fraction(value);
      EXPECT_TRUE(at >= 0 && at <= 1) << value << " at " << at;
    }
  }
}

TEST(NiceScale, TakesAnyRangeThatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [min, max] : {std::pair{nan, 1.0}, std::pair{1.0, inf}, std::pair{5.0, 1.0},
                          std::pair{-inf, inf}, std::pair{nan, nan}}) {
    const Scale scale = niceScale(min, max, 6);
    EXPECT_EQ(scale.low, 0);
    EXPECT_EQ(scale.high, 1);
  }
}

// Given ends are kept; the ticks are multiples of a nice step between them.
TEST(ScaleBetween, KeepsTheEndsAndPutsTicksBetween) {
  struct Case {
    double low, high;
    int target;
    double step;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {400, 2000, 9, 200, {400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000}},
      {1003, 1997, 6, 200, {1200, 1400, 1600, 1800}},
      {-5, 5, 6, 2, {-4, -2, 0, 2, 4}},
      {0.013, 0.087, 6, 0.02, {0.02, 0.04, 0.06, 0.08}},
      {150, 280, 10, 20, {160, 180, 200, 220, 240, 260, 280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
    const Scale scale = scaleBetween(c.low, c.high, c.target);
    EXPECT_EQ(scale.low, c.low);
    EXPECT_EQ(scale.high, c.high);
    EXPECT_NEAR(scale.step, c.step, c.step * 1e-9);
    ASSERT_EQ(scale.ticks.size(), c.ticks.size());
    for (size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_NEAR(scale.ticks[i], c.ticks[i], c.step * 1e-9);
  }
}

// Ends the doubles barely tell apart, or far apart, still give finite ticks between them; ends
// that are not a range are taken as niceScale takes them.
TEST(ScaleBetween, TakesAnyFiniteRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [low, high] :
       {std::pair{5e-324, 1e-323}, std::pair{-DBL_MAX, DBL_MAX}, std::pair{1e16, 1e16 + 8}}) {
    const Scale scale = scaleBetween(low, high, 10);
    EXPECT_EQ(scale.low, low);
    EXPECT_EQ(scale.high, high);
    for (double tick : scale.ticks) {
      EXPECT_TRUE(std::isfinite(tick) && tick >= low && tick <= high) << tick;
    }
  }
  for (auto [low, high] : {std::pair{2.0, 1.0}, std::pair{3.0, 3.0}, std::pair{nan, 1.0}}) {
    const Scale scale = scaleBetween(low, high, 6);
    const Scale nice = niceScale(low, high, 6);
    EXPECT_EQ(scale.low, nice.low);
    EXPECT_EQ(scale.high, nice.high);
  }
}

TEST(TickLabel, HasTheDecimalsOfTheStep) {
  struct Case {
    double value, step;
    const char* label;
  };
  const Case cases[] = {
      {1500, 500, "1500"},
      {0.04, 0.02, "0.04"},
      {7.5, 2.5, "7.5"},
      {5, 2.5, "5.0"},
      {0.25, 0.25, "0.25"},
      {0.5, 0.25, "0.50"},
      // Steps of 25 and 250 are whole: no decimal.
      {1000, 250, "1000"},
      {75, 25, "75"},
      {-250, 250, "-250"},
      {-1e-17, 0.5, "0.0"},
      {2.5e-7, 0.5e-7, "2.5e-07"},
      {3e7, 1e7, "3e+07"},
      // No step to take decimals from: the value as it is.
      {1.5, 0, "1.5"},
      {1.5, std::numeric_limits<double>::infinity(), "1.5"},
      {1.5, std::numeric_limits<double>::quiet_NaN(), "1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(tickLabel(c.value, c.step), c.label) << c.value;
}

}  // namespace
}  // namespace orvtool
