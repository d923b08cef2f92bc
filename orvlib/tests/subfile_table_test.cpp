// The subfile table's search for the nearest tValue: whatever the column holds, the result
// is the one of the plain bisection that defines it.
#include "engine/subfile_table.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/data_stream.h"
#include "io/machine_code.h"
#include "platform/platform.h"
#include "test_support/temp_folder.h"

namespace orv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int32_t bisection(const std::vector<double>& v, double t) {
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(v.size()) - 1;
  do {
    const int32_t mid = lo + (hi - lo) / 2;
    if (t < v[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (hi - lo > 1);
  // The nearer of the two, a tie going up.
  return t - v[lo] < v[hi] - t ? lo : hi;
}

SubfileTable tableOf(const std::vector<double>& values) {
  SubfileTable table(false, true, 0);
  for (const double v : values) table.append(v, 0);
  return table;
}

// Every value, the doubles either side of it, the midpoints, beyond both ends, the
// infinities and NaN.
std::vector<double> probes(const std::vector<double>& v) {
  std::vector<double> t = {-kInf, kInf, kNaN, v.front() - 1.0, v.back() + 1.0, 0.0};
  for (size_t i = 0; i < v.size(); ++i) {
    t.insert(t.end(), {v[i], std::nextafter(v[i], -kInf), std::nextafter(v[i], kInf)});
    if (i + 1 < v.size()) t.push_back(v[i] * 0.5 + v[i + 1] * 0.5);
  }
  return t;
}

void expectBisection(const SubfileTable& table, const std::vector<double>& values,
                     const char* what) {
  for (const double t : probes(values)) {
    ASSERT_EQ(table.nearestIndex(t), bisection(values, t)) << what << ", t = " << t;
  }
}

std::vector<double> steady(int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 1000.0 + 0.25 * i;
  return v;
}

TEST(SubfileTableNearest, AgreesWithTheBisectionOnAnyColumn) {
  std::mt19937 random(11);
  std::vector<double> uneven = {0.0};  // small gaps, now and then a huge one
  for (int i = 1; i < 3000; ++i)
    uneven.push_back(uneven.back() +
                     (i % 500 == 0 ? 1e9 : static_cast<double>(random() % 1000) * 1e-3));
  std::vector<double> plateaus;  // runs of equal values
  for (int i = 0; i < 2000; ++i) plateaus.push_back(static_cast<double>(i / 37));
  std::vector<double> oneStepBack = steady(1000);
  std::swap(oneStepBack[400], oneStepBack[401]);
  std::vector<double> spike = steady(1001);  // where the bisection looks first
  spike[500] = 1e6;

  struct Case {
    const char* name;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"one", {5.0}},
      {"two", {1.0, 3.0}},
      {"three", {1.0, 2.0, 4.0}},
      {"steady", steady(5000)},
      {"uneven", uneven},
      {"plateaus", plateaus},
      {"all equal", std::vector<double>(50, 7.0)},
      {"infinite ends", {-kInf, -1.0, 0.0, 1.0, kInf}},
      {"extreme ends", {-DBL_MAX, -DBL_MAX, 0.0, DBL_MAX, DBL_MAX}},
      {"adjacent doubles",
       {1.0, std::nextafter(1.0, 2.0), 1.1063927031522054e+74,
        std::nextafter(1.1063927031522054e+74, kInf)}},
      {"too large to sum", {0.0, 1.0e308, DBL_MAX}},
      {"falling", {5.0, 4.0, 3.0, 2.0, 1.0}},
      {"one step back", oneStepBack},
      {"spike", spike},
      {"NaN inside", {1.0, 2.0, kNaN, 4.0, 5.0}},
  };
  for (const Case& c : cases) expectBisection(tableOf(c.values), c.values, c.name);
}

// Rising series of the shapes recorded times take; the search guesses by interpolation
// where they lie near a line and falls back to its samples where they do not.
std::vector<double> series(const std::string& kind, int n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::exponential_distribution<double> gap(4.0);
  std::vector<double> v(static_cast<size_t>(n));
  double t = 1000.0;
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    if (kind == "even") t = 1000.0 + 0.25 * x;
    if (kind == "jittered") t += 0.25 * (0.5 + unit(random));
    if (kind == "Poisson-like") t += gap(random);
    if (kind == "bursty") t += i % 100 == 0 ? 30.0 * unit(random) : 1e-3 * (0.5 + unit(random));
    if (kind == "two-rate")
      t = i < n / 2 ? 1000.0 + 1e-3 * x : 1000.0 + 1e-3 * (n / 2) + (x - n / 2);
    if (kind == "quadratic") t = 1000.0 + 1e-6 * x * x;
    if (kind == "repeated") t = std::floor(unit(random) * 4.0) == 0 ? t : t + 0.25;
    if (kind == "plateaus")
      t = 1000.0 + static_cast<double>(i / 300) + (i % 300 > 250 ? 1e-9 * x : 0);
    v[static_cast<size_t>(i)] = t;
  }
  return v;
}

TEST(SubfileTableNearest, AgreesWithTheBisectionOnGeneratedSeries) {
  const char* kinds[] = {"even",     "jittered",  "Poisson-like", "bursty",
                         "two-rate", "quadratic", "repeated",     "plateaus"};
  // Around the block of 64 that a sample stands for, and large enough for the samples to
  // matter.
  const int sizes[] = {3, 63, 64, 65, 129, 4097, 60000};
  std::mt19937_64 random(2024);
  for (const char* kind : kinds) {
    for (const int n : sizes) {
      const std::vector<double> values = series(kind, n, random);
      const SubfileTable table = tableOf(values);
      std::vector<double> queries = {-kInf, kInf, values.front() - 1.0, values.back() + 1.0};
      std::uniform_real_distribution<double> anywhere(values.front(), values.back());
      for (int k = 0; k < 2000; ++k) queries.push_back(anywhere(random));
      for (size_t i = 0; i<values.size(); i += values.size()> 5000 ? 7 : 1) {
        queries.push_back(values[i]);
        if (i + 1 < values.size()) queries.push_back(values[i] * 0.5 + values[i + 1] * 0.5);
      }
      for (const double t : queries) {
        ASSERT_EQ(table.nearestIndex(t), bisection(values, t))
            << kind << ", " << n << " values, t = " << t;
      }
    }
  }
}

// The samples follow every change of the column; a stale one would misplace a search that
// the interpolation hands on to them.
TEST(SubfileTableNearest, TheSamplesFollowRewritesAndRemovals) {
  std::mt19937_64 random(5);
  std::vector<double> values = series("quadratic", 5000, random);
  SubfileTable table = tableOf(values);
  const auto set = [&](int32_t i, double t) {
    values[static_cast<size_t>(i)] = t;
    table.set(i, t, 0);
  };
  // Entries up to a sampled one pressed down onto an earlier value, in order: t between
  // them and the next is nearer the next, where a stale sample keeps the search below.
  for (int32_t i = 1200; i <= 1280; ++i) set(i, std::nextafter(values[i - 1], kInf));
  expectBisection(table, values, "sampled entries rewritten in order");
  table.deleteRange(100, 130, 0);
  values.erase(values.begin() + 100, values.begin() + 131);
  expectBisection(table, values, "a range deleted");
  table.keepRange(37, 4000, 0);
  values = std::vector<double>(values.begin() + 37, values.begin() + 4001);
  expectBisection(table, values, "a range kept");
  for (int i = 0; i < 200; ++i) {
    values.push_back(values.back() + 0.5 * i);
    table.append(values.back(), 0);
  }
  expectBisection(table, values, "appended");
}

TEST(SubfileTableNearest, FollowsTheOrderThroughRewritesAndRemovals) {
  std::vector<double> values = steady(300);
  SubfileTable table = tableOf(values);
  const auto set = [&](int32_t i, double t) {
    values[static_cast<size_t>(i)] = t;
    table.set(i, t, 0);
  };
  set(149, 5000.0);  // where the bisection looks first
  expectBisection(table, values, "one value out of order");
  set(149, 1037.25);
  expectBisection(table, values, "back in order");
  set(0, 2000.0);
  expectBisection(table, values, "the first out of order");
  table.deleteRange(0, 0, 0);
  values.erase(values.begin());
  expectBisection(table, values, "the offending first deleted");
  set(149, -1.0);
  expectBisection(table, values, "a late one out of order");
  table.keepRange(150, 290, 0);
  values = std::vector<double>(values.begin() + 150, values.begin() + 291);
  expectBisection(table, values, "the offending one not kept");
}

TEST(SubfileTableNearest, ATableReadFromAFileKnowsItsOrder) {
  test_support::TempFolder folder;
  auto file = platform::openFile(folder.path("table").c_str(), platform::File::Mode::kCreate);
  auto out = OutputDataStream::createOutputDataStream(MACHINE_CODE_INTEL, nullptr, 0);
  auto in = InputDataStream::createInputDataStream(MACHINE_CODE_INTEL, nullptr, 0);
  std::vector<double> values = steady(2500);
  values[1249] = 1e6;  // where the bisection looks first
  const int64_t size = tableOf(values).write(*file, 0, *out);
  SubfileTable loaded(false, true, 0);
  loaded.read(*file, 0, static_cast<int32_t>(size), *in);
  expectBisection(loaded, values, "read back");
}

}  // namespace
}  // namespace orv
