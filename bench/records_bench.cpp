// Recording and reading back a series of spectra: the container library against plain
// pwrite/pread of the same record bytes, at the same offsets, on the same file system.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

using bench::kRecordFields;
using bench::kRecordHeaderSize;
using bench::require;

constexpr int kCount = 10000;
constexpr int kFlags = FLAG_TVALUE_TABLE | kRecordFields;
constexpr int64_t kSpectrumSizes[] = {1024, 64 * 1024, 1024 * 1024};

int pointsOf(const benchmark::State& state) { return static_cast<int>(state.range(0) / 4); }
int64_t recordBytes(const benchmark::State& state) { return state.range(0) + kRecordHeaderSize; }
int64_t recordOffset(int64_t i, int64_t bytes) { return bench::kFirstRecord + i * bytes; }

// Throughput in spectrum bytes, the same count for every competitor.
void countBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCount * state.range(0));
}

void containerAppend(benchmark::State& state) {
  const int points = pointsOf(state);
  const std::string path = bench::scratchFile("append.orv");
  bench::PageArray<float> values = bench::spectrumValues(points);
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      state.ResumeTiming();
      OrvFile* file = orv_create(path.c_str(), "Bench", "orvlib benchmarks", "Append", bench::headerDirectory(),
                                 bench::spectrumDirectory(points), kCount, kFlags);
      require(file != bench::kFailedHandle, "orv_create");
      DataBlock* block = orv_getSubfileDataBlock(file);
      for (int i = 0; i < kCount; ++i) {
        values[0] = static_cast<float>(i);
        require(orv_writeParam(block, "Spectrum", 0, values.data(), points) == 0, "orv_writeParam");
        require(orv_writeSubfile(file, i, bench::timeOf(i)) == 0, "orv_writeSubfile");
      }
      require(orv_close(file) == 0, "orv_close");
    }
  });
  bench::removeFile(path);
  countBytes(state);
}

// With `checked`, each record also gets what the container's records need: the spectrum
// copied in behind the record header and the checksum over all after it.
void rawAppend(benchmark::State& state, bool checked) {
  const int64_t bytes = recordBytes(state);
  const std::string path = bench::scratchFile("append.raw");
  bench::PageArray<uint8_t> record(static_cast<size_t>(bytes), bench::kRecordLead);
  std::memset(record.data(), 0x5A, record.size());
  bench::PageArray<float> values = bench::spectrumValues(pointsOf(state));
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      state.ResumeTiming();
      bench::RawFile file(path, bench::RawFile::Mode::kCreate);
      for (int i = 0; i < kCount; ++i) {
        if (checked) {
          values[0] = static_cast<float>(i);
          std::memcpy(record.data() + kRecordHeaderSize, values.data(), values.size() * sizeof(float));
          const uint32_t sum = bench::adler32Of(record.data() + 8, record.size() - 8);
          std::memcpy(record.data(), &sum, sizeof sum);
        }
        file.write(recordOffset(i, bytes), record.data(), record.size());
      }
    }
  });
  bench::removeFile(path);
  countBytes(state);
}

// One container per spectrum size, shared by the reading benchmarks of that size; written
// when first needed, after the appending benchmarks of the size, and replaced by the next.
const std::string& readFile(int points) {
  static int writtenPoints = 0;
  static const std::string path = bench::scratchFile("read.orv");
  if (writtenPoints != points) {
    writtenPoints = 0;
    bench::writeContainer(path, points, kCount, kFlags);
    writtenPoints = points;
  }
  return path;
}

std::vector<int> inOrder() {
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[static_cast<size_t>(i)] = i;
  return order;
}

void containerRead(benchmark::State& state, bool random) {
  const int points = pointsOf(state);
  const std::vector<int> order = random ? bench::shuffledIndexes(kCount) : inOrder();
  bench::PageArray<float> values(static_cast<size_t>(points));
  bench::guarded(state, [&] {
    const std::string& path = readFile(points);
    for (auto _ : state) {
      OrvFile* file = orv_open(path.c_str(), "r");
      require(file != bench::kFailedHandle, "orv_open");
      DataBlock* block = orv_getSubfileDataBlock(file);
      for (int i : order) {
        require(orv_readSubfile(file, i) != -DBL_MAX, "orv_readSubfile");
        require(orv_readParam(block, "Spectrum", 0, values.data(), points) == 0, "orv_readParam");
        benchmark::DoNotOptimize(values.data());
      }
      require(orv_close(file) == 0, "orv_close");
    }
  });
  countBytes(state);
}

// With `checked`, each record also gets what reading a container's records takes: the
// checksum compared and the spectrum copied out.
void rawRead(benchmark::State& state, bool random, bool checked) {
  const int64_t bytes = recordBytes(state);
  const std::vector<int> order = random ? bench::shuffledIndexes(kCount) : inOrder();
  bench::PageArray<uint8_t> record(static_cast<size_t>(bytes), bench::kRecordLead);
  bench::PageArray<float> values(static_cast<size_t>(pointsOf(state)));
  bench::guarded(state, [&] {
    const std::string& path = readFile(pointsOf(state));
    for (auto _ : state) {
      bench::RawFile file(path, bench::RawFile::Mode::kRead);
      for (int i : order) {
        file.read(recordOffset(i, bytes), record.data(), record.size());
        if (checked) {
          uint32_t stored;
          std::memcpy(&stored, record.data(), sizeof stored);
          require(bench::adler32Of(record.data() + 8, record.size() - 8) == stored, "checksum");
          std::memcpy(values.data(), record.data() + kRecordHeaderSize, values.size() * sizeof(float));
          benchmark::DoNotOptimize(values.data());
        }
        benchmark::DoNotOptimize(record.data());
      }
    }
  });
  countBytes(state);
}

// Grouped by size, appending first, so that only one reading file is in the page cache.
void registerAll() {
  for (const int64_t size : kSpectrumSizes) {
    const auto add = [size](const char* name, auto function) {
      benchmark::RegisterBenchmark(name, function)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("container_append", containerAppend);
    add("raw_append", [](benchmark::State& s) { rawAppend(s, false); });
    add("raw_checked_append", [](benchmark::State& s) { rawAppend(s, true); });
    add("container_read", [](benchmark::State& s) { containerRead(s, false); });
    add("raw_read", [](benchmark::State& s) { rawRead(s, false, false); });
    add("raw_checked_read", [](benchmark::State& s) { rawRead(s, false, true); });
    add("container_read_random", [](benchmark::State& s) { containerRead(s, true); });
    add("raw_read_random", [](benchmark::State& s) { rawRead(s, true, false); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
