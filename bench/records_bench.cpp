// Recording and reading back a series of spectra: the container library against plain
// pwrite/pread of the same record bytes, at the same offsets, on the same file system, and
// its durable close against the plain fsyncs that any durable close needs.
#include <cfloat>
#include <cstring>
#include <filesystem>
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

// Creates a container and appends kCount spectra to it, as an instrument records them.
OrvFile* appendAll(const std::string& path, int points, bench::PageArray<float>& values) {
  OrvFile* file =
      orv_create(path.c_str(), "Bench", "orvlib benchmarks", "Append", bench::headerDirectory(),
                 bench::spectrumDirectory(points), kCount, kFlags);
  require(file != bench::kFailedHandle, "orv_create");
  DataBlock* block = orv_getSubfileDataBlock(file);
  for (int i = 0; i < kCount; ++i) {
    values[0] = static_cast<float>(i);
    require(orv_writeParam(block, "Spectrum", 0, values.data(), points) == 0, "orv_writeParam");
    require(orv_writeSubfile(file, i, bench::timeOf(i)) == 0, "orv_writeSubfile");
  }
  return file;
}

// Which part of create, appends and close a benchmark times: the close makes the file
// durable (two fsyncs), so it is timed apart from the appends as well as with them.
enum class Timed { kAppends, kClose, kWhole };

void containerAppend(benchmark::State& state, Timed timed) {
  const int points = pointsOf(state);
  const std::string path = bench::scratchFile("append.orv");
  bench::PageArray<float> values = bench::spectrumValues(points);
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      if (timed != Timed::kClose) state.ResumeTiming();
      OrvFile* file = appendAll(path, points, values);
      if (timed == Timed::kAppends) state.PauseTiming();
      if (timed == Timed::kClose) state.ResumeTiming();
      require(orv_close(file) == 0, "orv_close");
      if (timed == Timed::kAppends) state.ResumeTiming();
    }
  });
  bench::removeFile(path);
  if (timed != Timed::kClose) countBytes(state);
}

// A raw record of each spectrum size, written where the container writes its records.
class RawRecords {
 public:
  explicit RawRecords(const benchmark::State& state)
      : bytes_(recordBytes(state)),
        record_(static_cast<size_t>(bytes_), bench::kRecordLead),
        values_(bench::spectrumValues(pointsOf(state))) {
    std::memset(record_.data(), 0x5A, record_.size());
  }

  int64_t end() const { return recordOffset(kCount, bytes_); }

  // With `checked`, each record also gets what the container's records need: the spectrum
  // copied in behind the record header and the checksum over all after it.
  void writeAll(bench::RawFile& file, bool checked) {
    for (int i = 0; i < kCount; ++i) {
      if (checked) {
        values_[0] = static_cast<float>(i);
        std::memcpy(record_.data() + kRecordHeaderSize, values_.data(),
                    values_.size() * sizeof(float));
        const uint32_t sum = bench::adler32Of(record_.data() + 8, record_.size() - 8);
        std::memcpy(record_.data(), &sum, sizeof sum);
      }
      file.write(recordOffset(i, bytes_), record_.data(), record_.size());
    }
  }

 private:
  int64_t bytes_;
  bench::PageArray<uint8_t> record_;
  bench::PageArray<float> values_;
};

// Plain pwrite of the records; with `synced`, one fsync behind them makes them durable.
void rawAppend(benchmark::State& state, bool checked, bool synced = false) {
  const std::string path = bench::scratchFile("append.raw");
  RawRecords records(state);
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      state.ResumeTiming();
      bench::RawFile file(path, bench::RawFile::Mode::kCreate);
      records.writeAll(file, checked);
      if (synced) file.sync();
    }
  });
  bench::removeFile(path);
  countBytes(state);
}

// What a close of `points`-float spectra writes behind the records of kCount subfiles:
// the subfile table, which grows by the same bytes with every subfile, and the directories.
// Read off containers of one and two subfiles.
int64_t closedTailSize(int points) {
  const auto tailOf = [points](int count) {
    const std::string path = bench::scratchFile("tail.orv");
    bench::writeContainer(path, points, count, kFlags);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    bench::removeFile(path);
    return size - recordOffset(count, points * int64_t{4} + kRecordHeaderSize);
  };
  const int64_t one = tailOf(1);
  return one + (tailOf(2) - one) * (kCount - 1);
}

// What a durable close must do at the least once the records are written: the same table
// and directory bytes behind them, fsync, the 504-byte header, fsync.
void rawClose(benchmark::State& state) {
  const std::string path = bench::scratchFile("close.raw");
  RawRecords records(state);
  bench::guarded(state, [&] {
    std::vector<uint8_t> tail(static_cast<size_t>(closedTailSize(pointsOf(state))), 0x3C);
    std::vector<uint8_t> header(static_cast<size_t>(bench::kFirstRecord), 0x4B);
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      {
        bench::RawFile file(path, bench::RawFile::Mode::kCreate);
        records.writeAll(file, false);
        state.ResumeTiming();
        file.write(records.end(), tail.data(), tail.size());
        file.sync();
        file.write(0, header.data(), header.size());
        file.sync();
      }
    }
  });
  bench::removeFile(path);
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
          std::memcpy(values.data(), record.data() + kRecordHeaderSize,
                      values.size() * sizeof(float));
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
      return benchmark::RegisterBenchmark(name, function)
          ->Arg(size)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    // A close is timed after appends that are not and may take far longer (on tmpfs an
    // fsync costs nothing): a fixed count of closes, not one grown to the minimum time.
    const int closes = size <= 1024 ? 10 : size <= 64 * 1024 ? 2 : 1;
    add("container_append", [](benchmark::State& s) { containerAppend(s, Timed::kWhole); });
    add("container_append_without_close",
        [](benchmark::State& s) { containerAppend(s, Timed::kAppends); });
    add("container_close", [](benchmark::State& s) {
      containerAppend(s, Timed::kClose);
    })->Iterations(closes);
    add("raw_append", [](benchmark::State& s) { rawAppend(s, false); });
    add("raw_checked_append", [](benchmark::State& s) { rawAppend(s, true); });
    add("raw_synced_append", [](benchmark::State& s) { rawAppend(s, false, true); });
    add("raw_close", rawClose)->Iterations(closes);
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
