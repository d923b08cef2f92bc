// Recording and reading back a series of spectra: the container library against plain
// pwrite/pread of the same record bytes, at the same offsets, on the same file system, and
// its durable close against the plain fsyncs that any durable close needs. HDF5's ways of
// doing the same run in this program too, so that all share one process.
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hdf5_bench.h"
#include "support/bench_support.h"

namespace {

using bench::countSeriesBytes;
using bench::kRecordFields;
using bench::kRecordHeaderSize;
using bench::pointsOf;
using bench::require;
using bench::spectraOf;

constexpr int kFlags = FLAG_TVALUE_TABLE | kRecordFields;

// The series every comparison runs on: 10,000 spectra of 1 KiB and of 64 KiB, and 1,000 of
// 1 MiB, which with the other files of their comparison stay in the page cache.
struct Series {
  int64_t bytes;
  int64_t spectra;
};
constexpr Series kSeries[] = {{1024, 10000}, {64 * 1024, 10000}, {1024 * 1024, 1000}};
// 10,000 of 1 MiB are more than the kernel lets wait in the page cache for the disk: their
// appends run at the pace of the write-back.
constexpr Series kDiskBoundSeries = {1024 * 1024, 10000};
// The caller's array of the 64 KiB reading loop, this far into its page, in steps of 16 bytes.
constexpr Series kOffsetSeries = {64 * 1024, 1000};
constexpr int kOffsetStep = 16;

int64_t recordBytes(const benchmark::State& state) { return state.range(0) + kRecordHeaderSize; }
int64_t recordOffset(int64_t i, int64_t bytes) { return bench::kFirstRecord + i * bytes; }

// Creates a container and appends `count` spectra to it, as an instrument records them.
OrvFile* appendAll(const std::string& path, int points, int count,
                   bench::PageArray<float>& values) {
  OrvFile* file =
      orv_create(path.c_str(), "Bench", "orvlib benchmarks", "Append", bench::headerDirectory(),
                 bench::spectrumDirectory(points), count, kFlags);
  require(file != bench::kFailedHandle, "orv_create");
  DataBlock* block = orv_getSubfileDataBlock(file);
  for (int i = 0; i < count; ++i) {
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
      OrvFile* file = appendAll(path, points, spectraOf(state), values);
      if (timed == Timed::kAppends) state.PauseTiming();
      if (timed == Timed::kClose) state.ResumeTiming();
      require(orv_close(file) == 0, "orv_close");
      if (timed == Timed::kAppends) state.ResumeTiming();
    }
  });
  bench::removeFile(path);
  if (timed != Timed::kClose) countSeriesBytes(state);
}

// A raw record of each spectrum size, written where the container writes its records.
class RawRecords {
 public:
  explicit RawRecords(const benchmark::State& state)
      : bytes_(recordBytes(state)),
        count_(spectraOf(state)),
        record_(static_cast<size_t>(bytes_), bench::kRecordLead),
        values_(bench::spectrumValues(pointsOf(state))) {
    std::memset(record_.data(), 0x5A, record_.size());
  }

  int64_t end() const { return recordOffset(count_, bytes_); }

  // With `checked`, each record also gets what the container's records need: the spectrum
  // copied in behind the record header and the checksum over all after it.
  void writeAll(bench::RawFile& file, bool checked) {
    for (int i = 0; i < count_; ++i) {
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
  int count_;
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
  countSeriesBytes(state);
}

// What a close of `points`-float spectra writes behind the records of `count` subfiles:
// the subfile table, which grows by the same bytes with every subfile, and the directories.
// Read off containers of one and two subfiles.
int64_t closedTailSize(int points, int count) {
  const auto tailOf = [points](int subfiles) {
    const std::string path = bench::scratchFile("tail.orv");
    bench::writeContainer(path, points, subfiles, kFlags);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    bench::removeFile(path);
    return size - recordOffset(subfiles, points * int64_t{4} + kRecordHeaderSize);
  };
  const int64_t one = tailOf(1);
  return one + (tailOf(2) - one) * (count - 1);
}

// What a durable close must do at the least once the records are written: the same table
// and directory bytes behind them, fsync, the 504-byte header, fsync.
void rawClose(benchmark::State& state) {
  const std::string path = bench::scratchFile("close.raw");
  RawRecords records(state);
  bench::guarded(state, [&] {
    std::vector<uint8_t> tail(
        static_cast<size_t>(closedTailSize(pointsOf(state), spectraOf(state))), 0x3C);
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

// One container per series, shared by the reading benchmarks of that series; written when
// first needed, after the appending benchmarks of the series, and replaced by the next.
const std::string& readFile(int points, int count) {
  static std::pair<int, int> written;
  static const std::string path = bench::scratchFile("read.orv");
  if (written != std::pair(points, count)) {
    written = {};
    bench::writeContainer(path, points, count, kFlags);
    written = {points, count};
  }
  return path;
}

// The caller's array starts `lead` bytes into a page.
void containerRead(benchmark::State& state, bool random, size_t lead = 0) {
  const int points = pointsOf(state);
  const std::vector<int> order = bench::readingOrder(spectraOf(state), random);
  bench::PageArray<float> values(static_cast<size_t>(points), lead);
  bench::guarded(state, [&] {
    const std::string& path = readFile(points, spectraOf(state));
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
  countSeriesBytes(state);
}

// With `checked`, each record also gets what reading a container's records takes: the
// checksum compared and the spectrum copied out.
void rawRead(benchmark::State& state, bool random, bool checked) {
  const int64_t bytes = recordBytes(state);
  const std::vector<int> order = bench::readingOrder(spectraOf(state), random);
  bench::PageArray<uint8_t> record(static_cast<size_t>(bytes), bench::kRecordLead);
  bench::PageArray<float> values(static_cast<size_t>(pointsOf(state)));
  bench::guarded(state, [&] {
    const std::string& path = readFile(pointsOf(state), spectraOf(state));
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
  countSeriesBytes(state);
}

benchmark::internal::Benchmark* add(const char* name, Series series,
                                    void (*function)(benchmark::State&)) {
  return benchmark::RegisterBenchmark(name, function)
      ->Args({series.bytes, series.spectra})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// Grouped by series, appending first, so that only one series' reading files are in the page
// cache. A close is timed after appends that are not and may take far longer (on tmpfs an
// fsync costs nothing), so closes, and whatever takes seconds, run a fixed count of times.
void registerSeries(Series series) {
  const int64_t total = series.bytes * series.spectra;
  const int closes = total <= 16 << 20 ? 10 : 2;
  add("container_append", series, [](benchmark::State& s) { containerAppend(s, Timed::kWhole); });
  add("container_append_without_close", series,
      [](benchmark::State& s) { containerAppend(s, Timed::kAppends); });
  add("container_close", series, [](benchmark::State& s) {
    containerAppend(s, Timed::kClose);
  })->Iterations(closes);
  add("raw_append", series, [](benchmark::State& s) { rawAppend(s, false); });
  add("raw_checked_append", series, [](benchmark::State& s) { rawAppend(s, true); });
  add("raw_synced_append", series, [](benchmark::State& s) { rawAppend(s, false, true); });
  add("raw_close", series, rawClose)->Iterations(closes);
  add("container_read", series, [](benchmark::State& s) { containerRead(s, false); });
  add("raw_read", series, [](benchmark::State& s) { rawRead(s, false, false); });
  add("raw_checked_read", series, [](benchmark::State& s) { rawRead(s, false, true); });
  add("container_read_random", series, [](benchmark::State& s) { containerRead(s, true); });
  add("raw_read_random", series, [](benchmark::State& s) { rawRead(s, true, false); });
  add("raw_checked_read_random", series, [](benchmark::State& s) { rawRead(s, true, true); });
  bench::registerHdf5Benchmarks(series.bytes, series.spectra);
}

void registerAll() {
  for (const Series series : kSeries) registerSeries(series);
  add("container_append_without_close", kDiskBoundSeries, [](benchmark::State& s) {
    containerAppend(s, Timed::kAppends);
  })->Iterations(1);
  add("raw_append", kDiskBoundSeries, [](benchmark::State& s) {
    rawAppend(s, false);
  })->Iterations(1);
  // Many short runs: a fixed count keeps the sweep to a few minutes.
  const auto atOffset = [](benchmark::State& s) {
    containerRead(s, false, static_cast<size_t>(s.range(2)));
  };
  for (int64_t lead = 0; lead < 4096; lead += kOffsetStep) {
    benchmark::RegisterBenchmark("container_read_at_offset", atOffset)
        ->Args({kOffsetSeries.bytes, kOffsetSeries.spectra, lead})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
