/*
 * Reads runs of spectra into flat arrays with a fixed number of points per spectrum, and escapes a
 * file's texts into lines when the layout asks for it. read() gets its document from opened(),
 * which reuses an open file or opens it from the path and layout in files_. The first run of a
 * file also delivers its titles and texts. Once those are in, a failure is stored in the result
 * instead of thrown. The scratch vectors x_ and y_ and the list open_ are shared between calls, so
 * one reader serves one call at a time.
 */
#include "spc/series_reader.h"

#include <algorithm>
#include <limits>

#include "error.h"
#include "spc/y_axis_title.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// Files a reader keeps open for later runs: enough for spectra nearly in tValue order.
constexpr size_t kKeptOpen = 2;

bool escaped(char c) { return c == '\\' || c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

// Stretches without special characters are copied in one append. For a value of a, LF, b the
// output gains a, backslash, n, b and the closing LF; an empty value still yields its LF.
void appendSeriesLine(std::string& out, std::string_view value) {
  for (size_t from = 0; from < value.size();) {
    size_t special = from;
    while (special < value.size() && !escaped(value[special])) ++special;
    out.append(value, from, special - from);
    if (special == value.size()) break;
    const char c = value[special];
    out += '\\';
    out += c == '\r' ? 'r' : c == '\n' ? 'n' : c == '\0' ? '0' : '\\';
    from = special + 1;
  }
  out += '\n';
}

// The reference stays good while the entry is in open_, even if the vector moves its elements,
// because each document sits behind a unique_ptr.
PellixSpcFile& SeriesReader::opened(int file) {
  for (auto& [number, document] : open_) {
    if (number == file) return *document;
  }
  // The file opened longest ago goes first, however recently it was used: with 0 and 1 open,
  // asking for 2 closes 0.
  if (open_.size() == kKeptOpen) open_.erase(open_.begin());
  const SeriesFile& f = files_[static_cast<size_t>(file)];
  open_.emplace_back(file, std::make_unique<PellixSpcFile>(component_, f.path, f.layout));
  return *open_.back().second;
}

void SeriesReader::close(int file) {
  std::erase_if(open_, [&](const auto& entry) { return entry.first == file; });
}

void SeriesReader::read(const SpectrumRun& run, DecodedRun& decoded) {
  const SeriesFile& file = files_[static_cast<size_t>(run.file)];
  // Stays false for a run that is not its file's first; xTitle, yTitle and texts then still hold
  // what an earlier run left.
  decoded.titlesRead = false;
  decoded.failure = nullptr;
  decoded.y.clear();
  decoded.x.clear();
  decoded.points.clear();
  PellixSpcFile& document = opened(run.file);
  try {
    if (run.firstOfFile) {
      document.spectrumCount();  // the spectra the tool walked, or a refusal
      decoded.xTitle = document.xAxisTitle();
      decoded.yTitle = yAxisTitleOf(document);
      decoded.titlesRead = true;
      const std::string texts[] = {
          text::fileName(file.path), document.comments(), document.instrument(), document.method(),
          document.date(),           document.time(),     document.logText()};
      for (size_t field = 0; field < kSeriesTextCount; ++field) {
        if (layout_.lineTexts) {
          decoded.texts[field].clear();
          appendSeriesLine(decoded.texts[field], texts[field]);
        } else {
          decoded.texts[field] = texts[field];
        }
      }
    }
    const auto points = static_cast<size_t>(layout_.points);
    decoded.y.reserve(run.count * points);
    if (layout_.storedX) decoded.x.reserve(run.count * points);
    decoded.points.reserve(run.count);
    for (size_t k = 0; k < run.count; ++k) {
      const int spectrum = spectra_[run.first + k];
      document.spectrum(spectrum, x_, y_);
      const int count = static_cast<int>(y_.size());
      if (count != file.layout.spectra[static_cast<size_t>(spectrum)].points)
        throw ToolError(file.path + ": changed while it was imported");
      // Points beyond a spectrum's own count are not numbers.
      decoded.y.insert(decoded.y.end(), y_.begin(), y_.end());
      // Every spectrum takes `points` places, so spectrum k starts at k * points. With 5 points, a
      // first spectrum of 3 is followed by two NaN and the second starts at 5.
      decoded.y.resize((k + 1) * points, std::numeric_limits<float>::quiet_NaN());
      if (layout_.storedX) {
        decoded.x.insert(decoded.x.end(), x_.begin(), x_.end());
        decoded.x.resize((k + 1) * points, std::numeric_limits<double>::quiet_NaN());
      }
      decoded.points.push_back(count);
    }
  } catch (...) {
    // Closed even if keepOpen is set; a later run would open the file anew. `document` must not be
    // used after this.
    close(run.file);
    if (!decoded.titlesRead) throw;
    // y, x and points may hold only the spectra before the failing one.
    decoded.failure = std::current_exception();
    return;
  }
  if (!run.keepOpen) close(run.file);
}

}  // namespace orvtool
