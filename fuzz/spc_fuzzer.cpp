// An SPC file made of the input bytes, in a scratch folder of this process: opened, every
// getter read, both exports and the clipboard copy made, and saved. A saved file must open
// again with the same spectra of the same sizes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"

namespace {

[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "SPC file read back differently: %s\n", what);
  std::abort();
}

// A folder of this process, removed when the run ends.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("pellix-spc-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& scratch() {
  static const ScratchFolder folder;
  return folder.path();
}

std::string inScratch(const char* name) { return (scratch() / name).string(); }

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Runs one member; a Failure is one of the answers it may give.
template <typename Member>
bool attempt(Member&& member) {
  try {
    member();
    return true;
  } catch (const pellix::Failure&) {
    return false;
  }
}

// Every getter; the number of points of each spectrum.
std::vector<int32_t> readAll(const pellix::SpectrumDocument& document) {
  std::vector<int32_t> shape;
  const int32_t spectra = document.noOfSpectra();
  for (int32_t s = -1; s <= spectra; ++s) {
    int32_t points = -1;
    attempt([&] { points = document.getNoOfPoints(s); });
    if (s >= 0 && s < spectra) shape.push_back(points);
    attempt([&] { document.getZIndex(s); });
    if (points < 0) continue;
    std::vector<double> x(static_cast<size_t>(points)), y(static_cast<size_t>(points));
    attempt([&] { document.getSpectrumData(s, points, x.data(), y.data()); });
    attempt([&] { document.getSpectrumData(s, points + 1, x.data(), y.data()); });
    for (int32_t p : {-1, 0, points / 2, points - 1, points}) {
      double xValue = 0.0, yValue = 0.0;
      attempt([&] { document.getDataPoint(s, p, &xValue, &yValue); });
    }
  }
  document.date();
  document.time();
  document.xAxisTitle();
  document.yAxisTitle();
  document.comments();
  document.instrument();
  document.method();
  document.xUnit();
  document.yUnit();
  document.dataType();
  const int32_t logBytes = document.sizeOfLogData();
  if (logBytes >= 0) {
    std::vector<uint8_t> log(static_cast<size_t>(logBytes) + 1);
    attempt([&] { document.getLogData(logBytes, log.data()); });
  }
  document.logText();
  return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = inScratch("input.spc");
  if (!writeFile(input, data, size)) return 0;
  pellix::SpectrumDocument document;
  if (!attempt([&] { document.openFile(input); })) return 0;
  const std::vector<int32_t> shape = readAll(document);

  attempt([&] { document.exportToAscii(inScratch("all.txt")); });
  for (int32_t s = 0; s < static_cast<int32_t>(shape.size()) && s < 3; ++s) {
    attempt([&] { document.exportSingleSpectrumToAscii(inScratch("one.txt"), s); });
    attempt([&] { document.copyToClipboard(s); });
  }

  const std::string saved = inScratch("saved.spc");
  if (!attempt([&] { document.saveFile(saved); })) return 0;
  pellix::SpectrumDocument again;
  if (!attempt([&] { again.openFile(saved); })) mismatch("a saved file does not open");
  if (readAll(again) != shape) mismatch("the spectra or their sizes");
  return 0;
}
