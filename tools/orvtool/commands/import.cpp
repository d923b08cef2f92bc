// import: SPC files into one new container, a subfile per spectrum. A container holds
// spectra of one kind: every spectrum must have the axis titles of the first, and the point
// count too unless the files hold an X array per spectrum. Y is stored as floats; X is
// computed when every file has the same evenly spaced X, else stored with each subfile. The
// tValue is the Z value, the acquisition time or the running index (see series_tvalues.h);
// the files' header texts become header items, one per field for the whole series.
//
// Every file's header and subheaders are read by the tool first (cheap: no values), which
// fixes the container's layout and the tValues; then each file is read once through the
// component, in tValue order, while its spectra are written.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>

#include "commands/commands.h"
#include "container/container.h"
#include "error.h"
#include "file_kind.h"
#include "files.h"
#include "pellix/spc/spc_layout.h"
#include "platform/platform.h"
#include "spc/pellix_spc_file.h"
#include "spc/series_tvalues.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

constexpr int kAllChecks = FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM |
                           FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE;
constexpr char kSpectrum[] = "Spectrum";
constexpr char kFileNumber[] = "File number";
constexpr char kSpectrumInFile[] = "Spectrum in file";
constexpr char kPoints[] = "Points";
// Spectra of differing point counts are stored at the greatest count; a series that this
// would blow up more than so many times is refused.
constexpr int64_t kMostPadding = 16;
// Files kept open through the component while their spectra are written: enough for spectra
// that are nearly in tValue order already.
constexpr size_t kOpenFiles = 8;

constexpr const char* kTextFields[] = {"File", "Comments", "Instrument", "Method",
                                       "Date", "Time",     "Log"};
constexpr size_t kFieldCount = std::size(kTextFields);
using SourceTexts = std::array<std::string, kFieldCount>;

struct Shape {
  int points = 0;  // the greatest point count
  int least = 0;
  bool samePoints = true;
  std::string xTitle, yTitle;
  double first = 0, last = 0;
  bool computed = true;
};

// One subfile: which spectrum of which file, and its tValue.
struct Entry {
  double tValue;
  int file;
  int spectrum;
};

bool same(double a, double b, double scale) {
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(scale), 1e-300);
}

// "Raman Shift / cm-1" as name and units.
std::pair<std::string, std::string> split(const std::string& title) {
  const size_t slash = title.find(" / ");
  if (slash == std::string::npos) return {title, ""};
  return {title.substr(0, slash), title.substr(slash + 3)};
}

void check(int status, const std::string& what) {
  if (status != 0) throw ToolError("building the container failed: " + what);
}

DataDescriptor* descriptor(const std::string& name, int nbrDim) {
  DataDescriptor* d = orv_createDataDescriptor(name.c_str(), nbrDim);
  if (d == nullptr) throw ToolError("building the container failed: descriptor \"" + name + "\"");
  return d;
}

void addText(DataDirectory* directory, const std::string& name) {
  DataDescriptor* d = descriptor(name, 1);
  check(orv_setAxisType(d, 0, TYPE_ASCII_STRING), name);  // no point count: variable length
  check(orv_addEntry(directory, d), name);
}

void addInt(DataDirectory* directory, const std::string& name) {
  DataDescriptor* d = descriptor(name, 1);
  check(orv_setAxisType(d, 0, TYPE_INT), name);
  check(orv_setAxisNPts(d, 0, 1), name);
  check(orv_addEntry(directory, d), name);
}

DataDirectory* subfileDirectory(const Shape& shape) {
  DataDirectory* directory = orv_createDataDirectory(0);
  DataDescriptor* d = descriptor(kSpectrum, 2);
  const auto [yName, yUnits] = split(shape.yTitle);
  const auto [xName, xUnits] = split(shape.xTitle);
  check(orv_setAxisName(d, 0, yName.c_str()) | orv_setAxisUnits(d, 0, yUnits.c_str()) |
            orv_setAxisType(d, 0, TYPE_FLOAT) | orv_setAxisNPts(d, 0, 1),
        "the values of \"Spectrum\"");
  check(orv_setAxisName(d, 1, xName.c_str()) | orv_setAxisUnits(d, 1, xUnits.c_str()) |
            orv_setAxisType(d, 1, shape.computed ? NO_TYPE : TYPE_DOUBLE) |
            orv_setAxisNPts(d, 1, shape.points) | orv_setAxisMinValue(d, 1, shape.first) |
            orv_setAxisMaxValue(d, 1, shape.last),
        "the X axis of \"Spectrum\"");
  check(orv_addEntry(directory, d), kSpectrum);
  addInt(directory, kFileNumber);
  addInt(directory, kSpectrumInFile);
  if (!shape.samePoints) addInt(directory, kPoints);
  return directory;
}

// A series' values of one field: a line per file, each ended by LF, with backslash, CR, LF
// and NUL inside a value written as \\, \r, \n and \0. One file's value is kept as it is.
constexpr std::string_view kEscaped{"\\\r\n\0", 4};
std::string seriesText(const std::vector<SourceTexts>& texts, size_t field) {
  if (texts.size() == 1) return texts.front()[field];
  size_t size = 0;
  for (const SourceTexts& t : texts) size += t[field].size() + 1;
  std::string joined;
  joined.reserve(size + size / 8);
  for (const SourceTexts& t : texts) {
    const std::string& value = t[field];
    for (size_t from = 0; from < value.size();) {
      const size_t special = std::min(value.find_first_of(kEscaped, from), value.size());
      joined.append(value, from, special - from);
      if (special == value.size()) break;
      joined += '\\';
      const char c = value[special];
      joined += c == '\r' ? 'r' : c == '\n' ? 'n' : c == '\0' ? '0' : '\\';
      from = special + 1;
    }
    joined += '\n';
  }
  return joined;
}

// The headers and subheaders of every input, without their values.
std::vector<SeriesFile> readLayouts(Context& context, const std::vector<std::string>& inputs) {
  std::vector<SeriesFile> files;
  files.reserve(inputs.size());
  Progress progress(context, "reading headers", static_cast<int64_t>(inputs.size()));
  for (const std::string& path : inputs) {
    requireInputFile(path);
    SpcLayout layout;
    try {
      layout = readSpcLayout(path);
    } catch (const ToolError&) {
      requireSpcLike(path);  // a file only named like one says so
      throw;
    }
    if (!text::endsWithIgnoringCase(path, "spc"))
      throw ToolError(path + ": an SPC file's name must end in .spc");
    files.push_back({path, std::move(layout)});
    progress.set(static_cast<int64_t>(files.size()));
  }
  return files;
}

// What the headers say of the series' X values and point counts.
Shape shapeOf(const std::vector<SeriesFile>& files) {
  Shape shape;
  const SpcHeader& first = files.front().layout.header;
  int least = std::numeric_limits<int>::max();
  int64_t total = 0, spectra = 0;
  for (const SeriesFile& f : files) {
    const SpcHeader& h = f.layout.header;
    // Computed only from the ranges of evenly spaced X (layout 101) that all files share.
    const double span = first.flast - first.ffirst;
    shape.computed = shape.computed && h.layout() == pellix::spc::kLayoutEvenX &&
                     h.fnpts == first.fnpts && same(h.ffirst, first.ffirst, span) &&
                     same(h.flast, first.flast, span);
    for (const SpcSpectrumHead& s : f.layout.spectra) {
      shape.points = std::max(shape.points, s.points);
      least = std::min(least, s.points);
      total += s.points;
      ++spectra;
    }
  }
  shape.least = least;
  shape.samePoints = least == shape.points;
  if (!shape.samePoints) {
    // Only spectra that each have their own X may differ in length.
    const int expected = files.front().layout.spectra.front().points;
    for (const SeriesFile& f : files) {
      const bool ownX = f.layout.header.layout() == pellix::spc::kLayoutXPerSpectrum;
      for (size_t s = 0; s < f.layout.spectra.size() && !ownX; ++s) {
        if (f.layout.spectra[s].points == expected) continue;
        throw ToolError(f.path + ": spectrum " + std::to_string(s) + " has " +
                        std::to_string(f.layout.spectra[s].points) + " points, " +
                        files.front().path + " " + std::to_string(expected) +
                        ": a container holds spectra of one length, unless each spectrum has "
                        "an X array of its own");
      }
    }
    // orvlib's interface cannot resize a size-prefixed item (only texts of variable length
    // are resized), so records of differing size could hold texts only: the spectra are
    // stored at the greatest count instead, each with its own count.
    if (spectra * shape.points > kMostPadding * total) {
      throw ToolError(files.front().path + ": spectra of " + std::to_string(least) + " to " +
                      std::to_string(shape.points) + " points would take more than " +
                      std::to_string(kMostPadding) +
                      " times their size at the greatest count, and orvlib's interface "
                      "writes no records of differing size for values (a size-prefixed item "
                      "cannot be resized through it)");
    }
  }
  if (shape.computed) {
    // One point lies at the last X, as the component reads it.
    shape.first = shape.points == 1 ? first.flast : first.ffirst;
    shape.last = first.flast;
  }
  return shape;
}

// The subfiles in tValue order (input order among equal tValues); `reordered` tells whether
// that differs from input order.
std::vector<Entry> entriesOf(const std::vector<SeriesFile>& files, const SeriesTValues& tValues,
                             bool& reordered) {
  std::vector<Entry> entries;
  entries.reserve(tValues.values.size());
  for (size_t k = 0; k < files.size(); ++k) {
    for (size_t s = 0; s < files[k].layout.spectra.size(); ++s)
      entries.push_back({tValues.values[entries.size()], static_cast<int>(k), static_cast<int>(s)});
  }
  auto earlier = [](const Entry& a, const Entry& b) { return a.tValue < b.tValue; };
  reordered = !std::is_sorted(entries.begin(), entries.end(), earlier);
  if (reordered) std::stable_sort(entries.begin(), entries.end(), earlier);
  return entries;
}

// The few files most recently opened through the component.
class OpenFiles {
 public:
  OpenFiles(platform::Component& component, const std::vector<SeriesFile>& files)
      : component_(component), files_(files) {}

  PellixSpcFile& get(int file) {
    for (auto& [number, document] : open_) {
      if (number == file) return *document;
    }
    if (open_.size() == kOpenFiles) open_.erase(open_.begin());
    const SeriesFile& f = files_[static_cast<size_t>(file)];
    open_.emplace_back(file, std::make_unique<PellixSpcFile>(component_, f.path, f.layout));
    return *open_.back().second;
  }

 private:
  platform::Component& component_;
  const std::vector<SeriesFile>& files_;
  std::vector<std::pair<int, std::unique_ptr<PellixSpcFile>>> open_;
};

std::string pointsText(const Shape& shape) {
  if (shape.samePoints) return std::to_string(shape.points) + " points each";
  return std::to_string(shape.least) + " to " + std::to_string(shape.points) +
         " points (stored at " + std::to_string(shape.points) + ", the count in \"" + kPoints +
         "\")";
}

}  // namespace

int importCommand(Context& context, const std::string& output,
                  const std::vector<std::string>& inputs, TValueSource tValueSource) {
  // An output that cannot be written and names the libraries cannot take are refused before
  // any input is read; an input that is not a regular file, before it is opened.
  requireOutputFile(output);
  platform::libraryPath(output, "orvlib");
  for (const std::string& path : inputs) platform::libraryPath(path, "pellix");
  const std::vector<SeriesFile> files = readLayouts(context, inputs);
  Shape shape = shapeOf(files);
  const SeriesTValues tValues = seriesTValues(files, tValueSource);
  bool reordered = false;
  const std::vector<Entry> entries = entriesOf(files, tValues, reordered);
  const int spectra = static_cast<int>(entries.size());

  // The first file in tValue order gives the axis titles, and stored X its range.
  OpenFiles open(context.component(), files);
  {
    PellixSpcFile& document = open.get(entries.front().file);
    shape.xTitle = document.xAxisTitle();
    shape.yTitle = document.yAxisTitle();
    if (!shape.computed) {
      std::vector<double> x, y;
      document.spectrum(entries.front().spectrum, x, y);
      if (!x.empty()) {
        shape.first = x.front();
        shape.last = x.back();
      }
    }
  }
  const std::string& firstPath = files[static_cast<size_t>(entries.front().file)].path;

  DataDirectory* header = orv_createDataDirectory(0);
  addText(header, "tValue");
  addInt(header, "SPC files");
  for (const char* field : kTextFields) addText(header, field);
  const std::string description =
      std::to_string(spectra) + (spectra == 1 ? " spectrum from " : " spectra from ") +
      std::to_string(inputs.size()) + (inputs.size() == 1 ? " SPC file" : " SPC files");
  Container container =
      Container::create(output, text::fileName(inputs.front()), "orvtool import", description,
                        header, subfileDirectory(shape), spectra, kAllChecks);
  try {
    std::vector<SourceTexts> texts(files.size());
    std::vector<bool> seen(files.size(), false);
    DataBlock* block = container.subfileBlock();
    {
      Progress progress(context, "importing", spectra);
      std::vector<double> x, y;
      std::vector<float> values;
      const double notANumber = std::numeric_limits<double>::quiet_NaN();
      for (const Entry& entry : entries) {
        const std::string& path = files[static_cast<size_t>(entry.file)].path;
        PellixSpcFile& document = open.get(entry.file);
        if (!seen[static_cast<size_t>(entry.file)]) {
          seen[static_cast<size_t>(entry.file)] = true;
          document.spectrumCount();  // the spectra the tool walked, or a refusal
          const std::string xTitle = document.xAxisTitle(), yTitle = document.yAxisTitle();
          if (xTitle != shape.xTitle || yTitle != shape.yTitle) {
            throw ToolError(path + ": its axes are \"" + xTitle + "\" and \"" + yTitle +
                            "\", those of " + firstPath + " \"" + shape.xTitle + "\" and \"" +
                            shape.yTitle + "\": a container holds spectra of one kind");
          }
          texts[static_cast<size_t>(entry.file)] = {
              text::fileName(path), document.comments(), document.instrument(), document.method(),
              document.date(),      document.time(),     document.logText()};
        }
        document.spectrum(entry.spectrum, x, y);
        const int points = static_cast<int>(y.size());
        if (points != files[static_cast<size_t>(entry.file)].layout.spectra[entry.spectrum].points)
          throw ToolError(path + ": changed while it was imported");
        // Points beyond a spectrum's own count are not numbers.
        values.assign(y.begin(), y.end());
        values.resize(static_cast<size_t>(shape.points), std::numeric_limits<float>::quiet_NaN());
        check(orv_writeParam(block, kSpectrum, 0, values.data(), shape.points),
              "the values of a spectrum");
        if (!shape.computed) {
          x.resize(static_cast<size_t>(shape.points), notANumber);
          check(orv_writeAxis(block, kSpectrum, 1, 0, x.data(), shape.points),
                "the X values of a spectrum");
        }
        const int fileNumber = entry.file + 1;
        check(orv_writeParam(block, kFileNumber, 0, &fileNumber, 1), kFileNumber);
        check(orv_writeParam(block, kSpectrumInFile, 0, &entry.spectrum, 1), kSpectrumInFile);
        if (!shape.samePoints) check(orv_writeParam(block, kPoints, 0, &points, 1), kPoints);
        container.appendSubfile(entry.tValue);
        progress.set(container.subfileCount());
      }
    }
    {
      Progress progress(context, "writing header items", static_cast<int64_t>(kFieldCount));
      DataBlock* headerBlock = container.headerBlock();
      check(orv_writeAsciiString(headerBlock, "tValue", tValues.meaning.c_str()), "tValue");
      const int fileCount = static_cast<int>(files.size());
      check(orv_writeParam(headerBlock, "SPC files", 0, &fileCount, 1), "SPC files");
      for (size_t field = 0; field < kFieldCount; ++field) {
        const std::string value = seriesText(texts, field);
        for (SourceTexts& t : texts) std::string().swap(t[field]);
        check(orv_writeAsciiString(headerBlock, kTextFields[field], value.c_str()),
              std::string("header item \"") + kTextFields[field] + "\"");
        progress.set(static_cast<int64_t>(field) + 1);
      }
    }
    Progress progress(context, "closing", 1);
    container.close();
    progress.set(1);
  } catch (...) {
    // No half-made container is left behind, and a file it was to replace stays as it was.
    container.discard();
    throw;
  }
  context.out << "wrote " << output << ": " << description << ", " << pointsText(shape) << ", X "
              << (shape.computed ? "computed from its range" : "stored with every spectrum")
              << "; tValues: " << tValues.summary << (reordered ? ", subfiles in tValue order" : "")
              << '\n';
  return kSuccess;
}

}  // namespace orvtool
