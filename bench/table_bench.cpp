// Large containers: finding subfiles by tValue, opening, and deleting a range. Each beside
// the least that the same work costs: a search in memory, or the same reads and moves done
// with plain pread/pwrite.
#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The three containers of 1,000,000 subfiles, each written once when first needed.
const std::string& lookupFile(Kind kind) {
  static std::string paths[3];
  std::string& path = paths[static_cast<int>(kind)];
  if (path.empty()) {
    const char* names[] = {"column.orv", "fixed.orv", "variable.orv"};
    const std::string name = bench::scratchFile(names[static_cast<int>(kind)]);
    const int flags = kind == Kind::kColumn ? FLAG_TVALUE_TABLE | kRecordFields : kRecordFields;
    bench::writeContainer(name, kLookupPoints, kLookupCount, flags, kind == Kind::kVariable);
    path = name;
  }
  return path;
}

// tValues anywhere between the first subfile's and the last's, the same on every run.
std::vector<double> lookupTargets() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> position(0.0, kLookupCount - 1.0);
  std::vector<double> targets(4096);
  for (double& t : targets)
    t = bench::timeOf(0) + (bench::timeOf(1) - bench::timeOf(0)) * position(random);
  return targets;
}

void containerGetIndex(benchmark::State& state, Kind kind) {
  const std::vector<double> targets = lookupTargets();
  bench::guarded(state, [&] {
    OrvFile* file = orv_open(lookupFile(kind).c_str(), "r");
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

// The nearest of rising times, ties to the later one: the search done in memory.
void memoryGetIndex(benchmark::State& state) {
  const std::vector<double> targets = lookupTargets();
  std::vector<double> times(kLookupCount);
  for (int i = 0; i < kLookupCount; ++i) times[static_cast<size_t>(i)] = bench::timeOf(i);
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

void registerAll() {
  const auto add = [](const char* name, auto function, benchmark::TimeUnit unit) {
    return benchmark::RegisterBenchmark(name, function)->Unit(unit)->UseRealTime();
  };
  add(
      "container_get_index_column",
      [](benchmark::State& s) { containerGetIndex(s, Kind::kColumn); }, benchmark::kNanosecond);
  add("memory_get_index", memoryGetIndex, benchmark::kNanosecond);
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
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
