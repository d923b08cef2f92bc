#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "orvlib.h"

// What the benchmark programs share: the folder their files go to, the spectrum containers
// they build through the public interface, and plain file access for the reference figures.
namespace bench {

// The record fields every container of the benchmarks carries (24 bytes in front of the data).
inline constexpr int kRecordFields =
    FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE;
inline constexpr int kRecordHeaderSize = 8 + 4 + 8 + 4;
inline constexpr int64_t kFirstRecord = 504;

inline OrvFile* const kFailedHandle = reinterpret_cast<OrvFile*>(~uintptr_t{0});

// Runs the registered benchmarks. Takes --dir=PATH (default: the system's temp folder), in
// which a folder of its own holds the files and is removed at the end.
int runBenchmarks(int argc, char** argv);
// A path in that folder.
std::string scratchFile(const std::string& name);
void removeFile(const std::string& path);

// Throws std::runtime_error naming `what` when `ok` is false; benchmarks turn it into
// SkipWithError.
void require(bool ok, const char* what);

// An array that starts `lead` bytes after the start of a page, so that the buffers of a
// comparison lie the same way against each other on every run: a copy of 64 KiB runs
// many times slower when its destination lies 1 to 32 bytes past its source modulo 4 KiB,
// and the figures would depend on where the heap put the buffers.
template <typename T>
class PageArray {
 public:
  explicit PageArray(size_t count, size_t lead = 0) : count_(count), lead_(lead) {
    const size_t bytes = (lead + count * sizeof(T) + kPage - 1) / kPage * kPage;
    memory_.reset(static_cast<uint8_t*>(std::aligned_alloc(kPage, std::max(bytes, kPage))));
    if (!memory_) throw std::bad_alloc();
    std::memset(data(), 0, count * sizeof(T));
  }
  T* data() { return reinterpret_cast<T*>(memory_.get() + lead_); }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data()[i]; }

 private:
  static constexpr size_t kPage = 4096;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  size_t count_;
  size_t lead_;
  std::unique_ptr<uint8_t, Free> memory_;
};

// Raw records start this far into a page: the spectrum behind the record header then lies
// 88 bytes past a page start, clear of the slow distances to the page-aligned spectra.
inline constexpr size_t kRecordLead = 64;

// Subfile directory: one float item "Spectrum" of `points` values over a computed axis, and
// in front of it, when `variable`, an 8-bit "Label" of variable length.
DataDirectory* headerDirectory();
DataDirectory* spectrumDirectory(int points, bool variable = false);
// The tValue of subfile i: a time in seconds, rising with i.
inline double timeOf(int64_t i) { return 0.25 * static_cast<double>(i) + 1000.0; }
// The values of a spectrum; the benchmarks change the first from one spectrum to the next.
PageArray<float> spectrumValues(int points);

// A container of `count` spectra of `points` floats with the given flags, written through
// the interface; replaces a file of that name.
void writeContainer(const std::string& path, int points, int count, int flags,
                    bool variable = false);
// The same with the given tValues, one subfile each, in place of timeOf.
void writeContainer(const std::string& path, int points, const std::vector<double>& tValues,
                    int flags);

// The Adler-32 of the bytes, from the library that orvlib takes it from.
uint32_t adler32Of(const uint8_t* bytes, size_t length);

// A fixed permutation of 0..count-1, the same on every run.
std::vector<int> shuffledIndexes(int count);
// 0..count-1, in order or as shuffledIndexes.
std::vector<int> readingOrder(int count, bool random);

// A series of spectra: the benchmarks of recording and reading one take the spectrum's size
// in bytes as their first argument and the number of spectra as their second.
inline int pointsOf(const benchmark::State& state) { return static_cast<int>(state.range(0) / 4); }
inline int spectraOf(const benchmark::State& state) { return static_cast<int>(state.range(1)); }
// Throughput in spectrum bytes, the same count for every competitor.
inline void countSeriesBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1) *
                          state.range(0));
}

// A plain file: open(2), pwrite(2), pread(2), close(2), nothing else.
class RawFile {
 public:
  enum class Mode { kRead, kReadWrite, kCreate };
  RawFile(const std::string& path, Mode mode);
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  void write(int64_t position, const void* bytes, size_t length);
  void read(int64_t position, void* bytes, size_t length);
  void truncate(int64_t length);
  // fsync(2): waits until the bytes are on the disk.
  void sync();

 private:
  int fd_;
};

// Turns a failure inside `body` into SkipWithError, so that one broken benchmark does not
// stop the others.
template <typename Body>
void guarded(benchmark::State& state, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace bench
