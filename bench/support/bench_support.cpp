/*
 * Sets up, runs and cleans up the benchmark programs and builds their test containers.
 * runBenchmarks fixes the scratch folder that scratchFile joins names to, so paths are to be asked
 * for while benchmarks run, not at registration. Both writeContainer overloads go through
 * writeSpectra, which takes its two directories and its values from the builders here. Failures
 * surface as std::runtime_error, from require for library calls and from failWithErrno for system
 * calls.
 */
#include "support/bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// Empty until runBenchmarks assigns it; scratchFile would give a bare relative name before that.
std::filesystem::path& scratchFolder() {
  static std::filesystem::path folder;
  return folder;
}

// Call it straight after the failed system call, since later calls may overwrite errno.
[[noreturn]] void failWithErrno(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

int runBenchmarks(int argc, char** argv) {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  int kept = 1;
  // Takes --dir out of argv by moving the other arguments down, because
  // ReportUnrecognizedArguments would reject it. With {prog, --dir=/x, --benchmark_filter=a}, the
  // filter moves to argv[1] and kept ends at 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--dir=")) {
      base = argument.substr(6);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The process id keeps runs at the same time apart. A rejected argument returns before this, so
  // no folder is left behind.
  scratchFolder() = base / ("orvlib-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratchFolder());
  benchmark::AddCustomContext("folder", scratchFolder().string());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratchFolder());
  return 0;
}

std::string scratchFile(const std::string& name) { return (scratchFolder() / name).string(); }

void removeFile(const std::string& path) {
  // The error_code overload does not throw, so a path that does not exist is fine.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

DataDirectory* headerDirectory() {
  DataDirectory* directory = orv_createDataDirectory(0);
  DataDescriptor* gain = orv_createDataDescriptor("Gain", 1);
  orv_setAxisType(gain, 0, TYPE_DOUBLE);
  orv_setAxisNPts(gain, 0, 1);
  orv_addEntry(directory, gain);
  return directory;
}

DataDirectory* spectrumDirectory(int points, bool variable) {
  DataDirectory* directory = orv_createDataDirectory(0);
  // Label gets no point count, unlike Spectrum, and is added first so that it precedes the
  // spectrum.
  if (variable) {
    DataDescriptor* label = orv_createDataDescriptor("Label", 1);
    orv_setAxisType(label, 0, TYPE_ASCII_STRING);
    orv_addEntry(directory, label);
  }
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, points);
  orv_setAxisMinValue(spectrum, 1, 400.0);
  orv_setAxisMaxValue(spectrum, 1, 4000.0);
  orv_addEntry(directory, spectrum);
  return directory;
}

PageArray<float> spectrumValues(int points) {
  PageArray<float> values(static_cast<size_t>(points));
  // Repeats every 977 points, from 0 to 488 in steps of 0.5, which float holds exactly: k = 976
  // gives 488, k = 977 gives 0 again.
  for (int k = 0; k < points; ++k)
    values[static_cast<size_t>(k)] = static_cast<float>(k % 977) * 0.5f;
  return values;
}

namespace {

// A null tValues means timeOf(i); otherwise it must hold at least count entries. points must be at
// least 1, as the first value is overwritten with the subfile's index.
void writeSpectra(const std::string& path, int points, int count, int flags, bool variable,
                  const std::vector<double>* tValues) {
  removeFile(path);
  OrvFile* file = orv_create(path.c_str(), "Bench", "orvlib benchmarks", "Spectra",
                             headerDirectory(), spectrumDirectory(points, variable), count, flags);
  require(file != kFailedHandle, "orv_create");
  DataBlock* block = orv_getSubfileDataBlock(file);
  PageArray<float> values = spectrumValues(points);
  for (int i = 0; i < count; ++i) {
    values[0] = static_cast<float>(i);
    // The labels differ in length, four letters against three, so neighbouring records differ in
    // content size.
    if (variable)
      require(orv_writeAsciiString(block, "Label", i % 2 == 0 ? "even" : "odd") == 0, "label");
    require(orv_writeParam(block, "Spectrum", 0, values.data(), points) == 0, "orv_writeParam");
    const double t = tValues ? (*tValues)[static_cast<size_t>(i)] : timeOf(i);
    require(orv_writeSubfile(file, i, t) == 0, "orv_writeSubfile");
  }
  require(orv_close(file) == 0, "orv_close");
}

}  // namespace

void writeContainer(const std::string& path, int points, int count, int flags, bool variable) {
  writeSpectra(path, points, count, flags, variable, nullptr);
}

void writeContainer(const std::string& path, int points, const std::vector<double>& tValues,
                    int flags) {
  writeSpectra(path, points, static_cast<int>(tValues.size()), flags, false, &tValues);
}

std::vector<int> shuffledIndexes(int count) {
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  // The fixed seed makes the order repeatable.
  std::shuffle(order.begin(), order.end(), std::mt19937(20240611));
  return order;
}

std::vector<int> readingOrder(int count, bool random) {
  if (random) return shuffledIndexes(count);
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  return order;
}

RawFile::RawFile(const std::string& path, Mode mode) {
  const int flags = mode == Mode::kRead        ? O_RDONLY
                    : mode == Mode::kReadWrite ? O_RDWR
                                               : O_RDWR | O_CREAT | O_TRUNC;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  // Throwing here means the destructor never runs, so it only ever closes a valid descriptor.
  if (fd_ < 0) failWithErrno("open");
}

RawFile::~RawFile() { ::close(fd_); }

// The position is passed with each call, so reads and writes neither use nor move a shared file
// offset.
void RawFile::write(int64_t position, const void* bytes, size_t length) {
  if (::pwrite(fd_, bytes, length, position) != static_cast<ssize_t>(length))
    failWithErrno("pwrite");
}

void RawFile::read(int64_t position, void* bytes, size_t length) {
  if (::pread(fd_, bytes, length, position) != static_cast<ssize_t>(length)) failWithErrno("pread");
}

void RawFile::truncate(int64_t length) {
  if (::ftruncate(fd_, length) != 0) failWithErrno("ftruncate");
}

void RawFile::sync() {
  if (::fsync(fd_) != 0) failWithErrno("fsync");
}

}  // namespace bench
