// Scales of plot axes: ends and ticks on nice numbers, labels with the decimals the step needs.
#include <gtest/gtest.h>

#include <limits>

#include "output/ticks.h"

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

TEST(NiceScale, TakesAnyRangeThatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [min, max] : {std::pair{nan, 1.0}, std::pair{1.0, std::numeric_limits<double>::infinity()}, std::pair{5.0, 1.0}}) {
    const Scale scale = niceScale(min, max, 6);
    EXPECT_EQ(scale.low, 0);
    EXPECT_EQ(scale.high, 1);
  }
}

TEST(TickLabel, HasTheDecimalsOfTheStep) {
  struct Case {
    double value, step;
    const char* label;
  };
  const Case cases[] = {
      {1500, 500, "1500"}, {0.04, 0.02, "0.04"}, {7.5, 2.5, "7.5"}, {0.25, 0.25, "0.25"},
      {-1e-17, 0.5, "0.0"}, {2.5e-7, 0.5e-7, "2.5e-07"}, {3e7, 1e7, "3e+07"},
  };
  for (const Case& c : cases) EXPECT_EQ(tickLabel(c.value, c.step), c.label) << c.value;
}

}  // namespace
}  // namespace orvtool
