// orvtool's import of a long series of SPC files, run in this process as the tool's tests run
// it, against reading the same files' bytes with plain calls (open, read whole, close). The
// series is the 108 public ebro*.spc samples copied 10 and 100 times (1,080 and 10,800 files,
// a copy's name after its original's, so that the acquisition times stay in order); the two
// sizes together show whether the import grows in proportion to the file count. A third
// program, reading the files and writing the container's bytes durably, is the floor.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "context.h"
#include "support/bench_support.h"

namespace {

using bench::require;

constexpr int kCopies[] = {10, 100};

std::vector<std::filesystem::path> samples() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(SPC_SAMPLES_DIR, error)) {
    if (entry.path().filename().string().starts_with("ebro")) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The files of a series of `copies` copies of each sample, made on first use.
const std::vector<std::string>& series(int copies) {
  static std::map<int, std::vector<std::string>> made;
  std::vector<std::string>& files = made[copies];
  if (!files.empty()) return files;
  const std::vector<std::filesystem::path> originals = samples();
  require(originals.size() == 108, "the 108 ebro*.spc samples in SPC_SAMPLES_DIR");
  const std::filesystem::path folder = bench::scratchFile("series-" + std::to_string(copies));
  std::filesystem::create_directories(folder);
  for (const std::filesystem::path& original : originals) {
    for (int k = 0; k < copies; ++k) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%03d.spc", k);
      const std::filesystem::path copy = folder / (original.stem().string() + suffix);
      std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
      files.push_back(copy.string());
    }
  }
  return files;
}

// Reads every file's bytes whole (open, read, close) into `bytes`; returns how many.
int64_t readAll(const std::vector<std::string>& files, std::vector<uint8_t>& bytes) {
  int64_t total = 0;
  for (const std::string& path : files) {
    bench::RawFile file(path, bench::RawFile::Mode::kRead);
    const auto size = static_cast<size_t>(std::filesystem::file_size(path));
    bytes.resize(size);
    file.read(0, bytes.data(), size);
    total += static_cast<int64_t>(size);
    benchmark::DoNotOptimize(bytes.data());
  }
  return total;
}

// orvtool import of `files` into `output`, in this process, its messages kept.
void runImport(const std::string& output, const std::vector<std::string>& files) {
  std::vector<const char*> argv = {"orvtool", "import", output.c_str()};
  for (const std::string& path : files) argv.push_back(path.c_str());
  std::ostringstream out, err;
  orvtool::Context context(out, err, false);
  require(orvtool::run(context, static_cast<int>(argv.size()), argv.data()) == 0, "the import");
}

void readSeries(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::vector<std::string>& files = series(static_cast<int>(state.range(0) / 108));
    std::vector<uint8_t> bytes;
    int64_t total = 0;
    for (auto _ : state) total += readAll(files, bytes);
    state.SetBytesProcessed(total);
  });
}

// The least a durable import of the series does: read every file's bytes, write as many bytes
// as the container holds (the import's own output, measured once), then fsync. The container
// is mostly the spectra's values, so this is the floor the disk sets.
void readAndWriteDurably(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::vector<std::string>& files = series(static_cast<int>(state.range(0) / 108));
    const std::string output = bench::scratchFile("series.orv");
    runImport(output, files);
    const auto containerSize = static_cast<int64_t>(std::filesystem::file_size(output));
    bench::removeFile(output);
    const std::string copy = bench::scratchFile("durable-copy");
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> piece(1 << 20, 0x5A);
    int64_t total = 0;
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(copy);
      state.ResumeTiming();
      total += readAll(files, bytes);
      bench::RawFile out(copy, bench::RawFile::Mode::kCreate);
      for (int64_t at = 0; at < containerSize; at += static_cast<int64_t>(piece.size())) {
        out.write(at, piece.data(),
                  static_cast<size_t>(std::min<int64_t>(containerSize - at, piece.size())));
      }
      out.sync();
    }
    state.SetBytesProcessed(total);
    bench::removeFile(copy);
  });
}

void importSeries(benchmark::State& state) {
  bench::guarded(state, [&] {
    const std::vector<std::string>& files = series(static_cast<int>(state.range(0) / 108));
    const std::string output = bench::scratchFile("series.orv");
    int64_t total = 0;
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(output);
      state.ResumeTiming();
      runImport(output, files);  // its command line is microseconds beside the import
      total += static_cast<int64_t>(files.size());
    }
    state.SetItemsProcessed(total);
    bench::removeFile(output);
  });
}

}  // namespace

int main(int argc, char** argv) {
  for (const int copies : kCopies) {
    benchmark::RegisterBenchmark("raw_read_series", readSeries)
        ->Arg(108 * copies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("raw_read_and_durable_write_series", readAndWriteDurably)
        ->Arg(108 * copies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("orvtool_import", importSeries)
        ->Arg(108 * copies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  return bench::runBenchmarks(argc, argv);
}
