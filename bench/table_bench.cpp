// Large containers: finding subfiles by tValue, opening, and deleting a range. Each beside
// the least that the same work costs: a search in memory, or the same reads and moves done
// with plain pread/pwrite. And opening, closing and appending to containers of 1,000 to
// 1,000,000 subfiles, whose cost a subfile should not grow with their number.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

using bench::kRecordFields;
using bench::kRecordHeaderSize;
using bench::require;

constexpr int kLookupCount = 1000000;
constexpr int kLookupPoints = 64;  // 256-byte spectra
constexpr int64_t kLookupRecord = 4 * kLookupPoints + kRecordHeaderSize;
constexpr int kScanLookups = 8;
constexpr int kDeleteCount = 100000;
constexpr int kDeletePoints = 256;  // 1 KiB spectra
constexpr int64_t kDeleteRecord = 4 * kDeletePoints + kRecordHeaderSize;

enum class Kind { kColumn, kFixed, kVariable };

// How the tValues of a tValue column are spaced.
enum class Spacing { kEven, kJittered, kPoisson, kBursty, kTwoRate, kQuadratic };
constexpr Spacing kSpacings[] = {Spacing::kEven,   Spacing::kJittered, Spacing::kPoisson,
                                 Spacing::kBursty, Spacing::kTwoRate,  Spacing::kQuadratic};
const char* nameOf(Spacing spacing) {
  const char* names[] = {"even", "jittered", "poisson", "bursty", "two_rate", "quadratic"};
  return names[static_cast<int>(spacing)];
}

// kLookupCount rising tValues, the same on every run. Even is timeOf: every 0.25 s.
std::vector<double> tValuesOf(Spacing spacing) {
  std::mt19937_64 random(20240611);
  std::vector<double> t(kLookupCount);
  double now = bench::timeOf(0);
  for (int i = 0; i < kLookupCount; ++i) {
    const auto at = static_cast<size_t>(i);
    switch (spacing) {
      case Spacing::kEven:
        t[at] = bench::timeOf(i);
        break;
      case Spacing::kJittered:  // every 0.25 s, each up to 0.1 s early or late
        t[at] = bench::timeOf(i) + std::uniform_real_distribution<double>(-0.1, 0.1)(random);
        break;
      case Spacing::kPoisson:  // independent arrivals, 0.25 s apart on average
        now += std::exponential_distribution<double>(4.0)(random);
        t[at] = now;
        break;
      case Spacing::kBursty:  // bursts of 1,000 a millisecond apart, a minute apart on average
        now += i % 1000 == 0 ? std::exponential_distribution<double>(1.0 / 60)(random) : 0.001;
        t[at] = now;
        break;
      case Spacing::kTwoRate:  // every millisecond, then every 10 s
        now += i < kLookupCount / 2 ? 0.001 : 10.0;
        t[at] = now;
        break;
      case Spacing::kQuadratic:  // ever further apart: 2 µs at first, 2 s at the end
        t[at] = bench::timeOf(0) + 1e-6 * static_cast<double>(i) * static_cast<double>(i);
        break;
    }
  }
  return t;
}

// The containers of 1,000,000 subfiles, each written once when first needed: with a tValue
// column for each spacing, and evenly spaced without one, of fixed and of variable size.
const std::string& columnFile(Spacing spacing) {
  static std::string paths[std::size(kSpacings)];
  std::string& path = paths[static_cast<int>(spacing)];
  if (path.empty()) {
    const std::string name = bench::scratchFile(std::string("column-") + nameOf(spacing) + ".orv");
    bench::writeContainer(name, kLookupPoints, tValuesOf(spacing),
                          FLAG_TVALUE_TABLE | kRecordFields);
    path = name;
  }
  return path;
}

const std::string& lookupFile(Kind kind) {
  if (kind == Kind::kColumn) return columnFile(Spacing::kEven);
  static std::string paths[3];
  std::string& path = paths[static_cast<int>(kind)];
  if (path.empty()) {
    const std::string name =
        bench::scratchFile(kind == Kind::kFixed ? "fixed.orv" : "variable.orv");
    bench::writeContainer(name, kLookupPoints, kLookupCount, kRecordFields,
                          kind == Kind::kVariable);
    path = name;
  }
  return path;
}

// Between two neighbouring tValues picked at random, the same on every run: each subfile is
// as likely to be near the target as any other, however the tValues are spaced.
std::vector<double> lookupTargets(const std::vector<double>& t) {
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> below(0, t.size() - 2);
  std::uniform_real_distribution<double> between(0.0, 1.0);
  std::vector<double> targets(4096);
  for (double& target : targets) {
    const size_t i = below(random);
    target = t[i] + (t[i + 1] - t[i]) * between(random);
  }
  return targets;
}

std::vector<double> lookupTargets() { return lookupTargets(tValuesOf(Spacing::kEven)); }

void containerGetIndex(benchmark::State& state, const std::string& path,
                       const std::vector<double>& targets) {
  bench::guarded(state, [&] {
    OrvFile* file = orv_open(path.c_str(), "r");
    require(file != bench::kFailedHandle, "orv_open");
    size_t k = 0;
    for (auto _ : state) {
      const int index = orv_getIndex(file, targets[k++ % targets.size()]);
      require(index >= 0, "orv_getIndex");
      benchmark::DoNotOptimize(index);
    }
    orv_close(file);
  });
}

void containerGetIndex(benchmark::State& state, Kind kind) {
  containerGetIndex(state, lookupFile(kind), lookupTargets());
}

// The nearest of rising times, ties to the later one: plain bisection in memory.
void memoryGetIndex(benchmark::State& state, Spacing spacing) {
  const std::vector<double> times = tValuesOf(spacing);
  const std::vector<double> targets = lookupTargets(times);
  size_t k = 0;
  for (auto _ : state) {
    const double t = targets[k++ % targets.size()];
    const auto above = std::upper_bound(times.begin(), times.end(), t);
    auto index = above - times.begin();
    if (above == times.end() || (above != times.begin() && t - above[-1] < *above - t)) --index;
    benchmark::DoNotOptimize(index);
  }
}

double rawTValue(bench::RawFile& file, int64_t start) {
  uint8_t header[kRecordHeaderSize];
  file.read(start, header, sizeof header);
  double t;
  std::memcpy(&t, header + 12, sizeof t);
  return t;
}

// The library's binary search over record headers, each read with one pread.
void rawBinarySearch(benchmark::State& state) {
  const std::vector<double> targets = lookupTargets();
  bench::guarded(state, [&] {
    bench::RawFile file(lookupFile(Kind::kFixed), bench::RawFile::Mode::kRead);
    const auto at = [&](int64_t i) {
      return rawTValue(file, bench::kFirstRecord + i * kLookupRecord);
    };
    size_t k = 0;
    for (auto _ : state) {
      const double t = targets[k++ % targets.size()];
      int64_t lo = 0, hi = kLookupCount - 1;
      do {
        const int64_t mid = lo + (hi - lo) / 2;
        (t < at(mid) ? hi : lo) = mid;
      } while (hi - lo > 1);
      const int64_t index = (at(lo) + at(hi)) * 0.5 > t ? lo : hi;
      benchmark::DoNotOptimize(index);
    }
  });
}

// A walk over the record headers from the first, one pread each, to the first later tValue.
void rawScan(benchmark::State& state) {
  const std::vector<double> targets = lookupTargets();
  bench::guarded(state, [&] {
    bench::RawFile file(lookupFile(Kind::kVariable), bench::RawFile::Mode::kRead);
    size_t k = 0;
    for (auto _ : state) {
      const double t = targets[k++ % targets.size()];
      int64_t start = bench::kFirstRecord;
      int32_t index = 0;
      for (; index < kLookupCount; ++index) {
        uint8_t header[kRecordHeaderSize];
        file.read(start, header, sizeof header);
        double v;
        int32_t size;
        std::memcpy(&v, header + 12, sizeof v);
        std::memcpy(&size, header + 20, sizeof size);
        if (v > t) break;
        start += kRecordHeaderSize + size;
      }
      benchmark::DoNotOptimize(index);
    }
  });
}

void containerOpen(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::string& path = lookupFile(Kind::kColumn);
    for (auto _ : state) {
      OrvFile* file = orv_open(path.c_str(), "r");
      require(file != bench::kFailedHandle, "orv_open");
      require(orv_close(file) == 0, "orv_close");
    }
  });
}

int64_t loadInt64(const uint8_t* p) {
  int64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The same bytes read raw: the header, the table in one read, then the directory region.
void rawOpen(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::string& path = lookupFile(Kind::kColumn);
    const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(path));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
      bench::RawFile file(path, bench::RawFile::Mode::kRead);
      uint8_t header[bench::kFirstRecord];
      file.read(0, header, sizeof header);
      const int64_t table = loadInt64(header + 472);
      bytes.resize(static_cast<size_t>(fileSize - table));
      file.read(table, bytes.data(), bytes.size());
      benchmark::DoNotOptimize(bytes.data());
    }
  });
}

// A container of 100,000 subfiles, written once, copied afresh before each deletion.
const std::string& deleteOriginal() {
  static const std::string path = [] {
    const std::string name = bench::scratchFile("delete-original.orv");
    bench::writeContainer(name, kDeletePoints, kDeleteCount, FLAG_TVALUE_TABLE | kRecordFields);
    return name;
  }();
  return path;
}

void freshCopy(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::filesystem::copy_file(deleteOriginal(), path,
                             std::filesystem::copy_options::overwrite_existing);
  state.ResumeTiming();
}

void containerDeleteHalf(benchmark::State& state) {
  const std::string path = bench::scratchFile("delete.orv");
  bench::guarded(state, [&] {
    for (auto _ : state) {
      freshCopy(state, path);
      OrvFile* file = orv_open(path.c_str(), "rw");
      require(file != bench::kFailedHandle, "orv_open");
      require(orv_deleteSubfiles(file, 0, kDeleteCount / 2 - 1) == 0, "orv_deleteSubfiles");
      require(orv_close(file) == 0, "orv_close");
    }
  });
  bench::removeFile(path);
}

// The later half moved down in pieces of 1 MiB, as the library moves it, and the file cut.
void rawMoveHalf(benchmark::State& state) {
  const std::string path = bench::scratchFile("delete.raw");
  constexpr int64_t kPiece = 1 << 20;
  constexpr int64_t kHalf = kDeleteCount / 2 * kDeleteRecord;
  std::vector<uint8_t> piece(kPiece);
  bench::guarded(state, [&] {
    for (auto _ : state) {
      freshCopy(state, path);
      bench::RawFile file(path, bench::RawFile::Mode::kReadWrite);
      for (int64_t done = 0; done < kHalf; done += kPiece) {
        const size_t n = static_cast<size_t>(std::min(kPiece, kHalf - done));
        file.read(bench::kFirstRecord + kHalf + done, piece.data(), n);
        file.write(bench::kFirstRecord + done, piece.data(), n);
      }
      file.truncate(bench::kFirstRecord + kHalf);
    }
  });
  bench::removeFile(path);
}

// Containers of `count` subfiles with a tValue column; that of 1,000,000 is the lookups'.
const std::string& scalingFile(int count) {
  if (count == kLookupCount) return lookupFile(Kind::kColumn);
  static std::map<int, std::string> paths;
  std::string& path = paths[count];
  if (path.empty()) {
    const std::string name = bench::scratchFile("scaling-" + std::to_string(count) + ".orv");
    bench::writeContainer(name, kLookupPoints, count, FLAG_TVALUE_TABLE | kRecordFields);
    path = name;
  }
  return path;
}

// orv_open alone of a container opened to read; orv_close untimed.
void scalingOpen(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::string& path = scalingFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
      OrvFile* file = orv_open(path.c_str(), "r");
      require(file != bench::kFailedHandle, "orv_open");
      state.PauseTiming();
      require(orv_close(file) == 0, "orv_close");
      state.ResumeTiming();
    }
  });
}

// Opening to update, appending one subfile and closing, which commits it, on a copy of the
// container that grows by one subfile an iteration; with `closeOnly`, the close alone is
// timed. The copy is on the disk before the first.
void scalingAppendOne(benchmark::State& state, bool closeOnly) {
  const std::string path = bench::scratchFile("scaling-append.orv");
  bench::guarded(state, [&] {
    int count = static_cast<int>(state.range(0));
    std::filesystem::copy_file(scalingFile(count), path,
                               std::filesystem::copy_options::overwrite_existing);
    bench::RawFile(path, bench::RawFile::Mode::kReadWrite).sync();
    bench::PageArray<float> values = bench::spectrumValues(kLookupPoints);
    for (auto _ : state) {
      if (closeOnly) state.PauseTiming();
      OrvFile* file = orv_open(path.c_str(), "rw");
      require(file != bench::kFailedHandle, "orv_open");
      values[0] = static_cast<float>(count);
      require(orv_writeParam(orv_getSubfileDataBlock(file), "Spectrum", 0, values.data(),
                             kLookupPoints) == 0,
              "orv_writeParam");
      require(orv_writeSubfile(file, count, bench::timeOf(count)) == 0, "orv_writeSubfile");
      if (closeOnly) state.ResumeTiming();
      require(orv_close(file) == 0, "orv_close");
      ++count;
    }
  });
  bench::removeFile(path);
}

void registerAll() {
  const auto add = [](const std::string& name, auto function, benchmark::TimeUnit unit) {
    return benchmark::RegisterBenchmark(name.c_str(), function)->Unit(unit)->UseRealTime();
  };
  for (const Spacing spacing : kSpacings) {
    const std::string suffix = std::string("/") + nameOf(spacing);
    add(
        "container_get_index_column" + suffix,
        [spacing](benchmark::State& s) {
          const std::vector<double> targets = lookupTargets(tValuesOf(spacing));
          containerGetIndex(s, columnFile(spacing), targets);
        },
        benchmark::kNanosecond);
    add(
        "memory_get_index" + suffix, [spacing](benchmark::State& s) { memoryGetIndex(s, spacing); },
        benchmark::kNanosecond);
  }
  add(
      "container_get_index_fixed", [](benchmark::State& s) { containerGetIndex(s, Kind::kFixed); },
      benchmark::kMicrosecond);
  add("raw_get_index_fixed", rawBinarySearch, benchmark::kMicrosecond);
  // A scan costs as much as the position of its target, so both sides look up the same few.
  add(
      "container_get_index_variable",
      [](benchmark::State& s) { containerGetIndex(s, Kind::kVariable); }, benchmark::kMillisecond)
      ->Iterations(kScanLookups);
  add("raw_get_index_variable", rawScan, benchmark::kMillisecond)->Iterations(kScanLookups);
  add("container_open", containerOpen, benchmark::kMillisecond);
  add("raw_open", rawOpen, benchmark::kMillisecond);
  add("container_delete_half", containerDeleteHalf, benchmark::kMillisecond);
  add("raw_delete_half", rawMoveHalf, benchmark::kMillisecond);
  // A fixed count: the appends grow the container, and the short runs pause the clock often.
  for (const int count : {1000, 10000, 100000, 1000000}) {
    add("scaling_open", scalingOpen, benchmark::kMicrosecond)->Arg(count)->Iterations(50);
    add(
        "scaling_close", [](benchmark::State& s) { scalingAppendOne(s, true); },
        benchmark::kMicrosecond)
        ->Arg(count)
        ->Iterations(20);
    add(
        "scaling_reopen_append_close", [](benchmark::State& s) { scalingAppendOne(s, false); },
        benchmark::kMicrosecond)
        ->Arg(count)
        ->Iterations(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
