#pragma once
// The spectra and header texts of a series of SPC files, read through the component a run at
// a time: a run is spectra of one file that follow one another in the container. A reader
// uses one component, on one thread, and keeps a file open only while later runs need it.
#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "spc/pellix_spc_file.h"
#include "spc/series_tvalues.h"

namespace orvtool {

// The texts of a file that become the series' header items, one item per field.
inline constexpr const char* kSeriesTextFields[] = {"File", "Comments", "Instrument", "Method",
                                                    "Date", "Time",     "Log"};
inline constexpr size_t kSeriesTextCount = std::size(kSeriesTextFields);
using SeriesTexts = std::array<std::string, kSeriesTextCount>;

struct SpectrumRun {
  int file = 0;
  size_t first = 0;  // the container's subfiles first .. first + count - 1
  size_t count = 0;
  bool firstOfFile = false;  // the file's titles and texts are read with it
  bool keepOpen = false;     // a later run reads the same file
};

// What the values are read into.
struct RunLayout {
  int points = 0;          // per spectrum, NaN past a spectrum's own count
  bool storedX = false;    // X is read as well
  bool lineTexts = false;  // texts as lines of a series' item (see appendSeriesLine)
};

struct DecodedRun {
  bool titlesRead = false;
  std::string xTitle, yTitle;
  SeriesTexts texts;        // with the file's first run
  std::vector<float> y;     // count × points
  std::vector<double> x;    // count × points, when X is stored
  std::vector<int> points;  // each spectrum's own count
  // What failed once the titles were read: a file of other axes is refused for those first.
  std::exception_ptr failure;
};

class SeriesReader {
 public:
  // `spectra`: for each subfile, the number of its spectrum in its file.
  SeriesReader(platform::Component& component, const std::vector<SeriesFile>& files,
               const std::vector<int>& spectra, RunLayout layout)
      : component_(component), files_(files), spectra_(spectra), layout_(layout) {}

  // Into `decoded`, whose room is used again. Throws ToolError with what failed before the
  // titles were read.
  void read(const SpectrumRun& run, DecodedRun& decoded);

 private:
  PellixSpcFile& opened(int file);
  void close(int file);

  platform::Component& component_;
  const std::vector<SeriesFile>& files_;
  const std::vector<int>& spectra_;
  const RunLayout layout_;
  std::vector<std::pair<int, std::unique_ptr<PellixSpcFile>>> open_;
  std::vector<double> x_, y_;
};

// `value` as one line of a series' text item: backslash, CR, LF and NUL inside it written as
// \\, \r, \n and \0, and LF after it.
void appendSeriesLine(std::string& out, std::string_view value);

}  // namespace orvtool
