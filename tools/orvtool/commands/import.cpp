// import: SPC files into one new container, a subfile per spectrum. A container holds
// spectra of one kind: every spectrum must have the axis titles of the first, and the point
// count too unless the files hold an X array per spectrum. Y is stored as floats; X is
// computed when every file has the same evenly spaced X, else stored with each subfile. The
// tValue is the Z value, the acquisition time or the running index (see series_tvalues.h);
// the files' header texts become header items, one per field for the whole series.
//
// Every file's header and subheaders are read by the tool first (cheap: no values), which
// fixes the container's layout and the tValues; then each file is read once through the
// component, in tValue order, while its spectra are written. Both passes read on a few
// threads while this one takes what they read in order and alone writes the container, so
// the container and the messages are those of a reading in order, however the threads run.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "commands/commands.h"
#include "commands/import_readers.h"
#include "container/container.h"
#include "error.h"
#include "file_kind.h"
#include "files.h"
#include "parallel/ordered_work.h"
#include "pellix/spc/spc_layout.h"
#include "platform/platform.h"
#include "spc/pellix_spc_file.h"
#include "spc/series_reader.h"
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
// The most threads that read the files.
constexpr unsigned kMostReaders = 8;
// Read values waiting to be written: so many runs and bytes at most. A run holds so many
// bytes of values at most (a file's spectra beyond are read in further runs).
constexpr WorkWindow kReadAhead{64, int64_t{256} << 20};
constexpr int64_t kRunBytes = int64_t{16} << 20;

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

// The headers and subheaders of every input, without their values.
std::vector<SeriesFile> readLayouts(Context& context, const std::vector<std::string>& inputs,
                                    int readers) {
  std::vector<SeriesFile> files;
  files.reserve(inputs.size());
  Progress progress(context, "reading headers", static_cast<int64_t>(inputs.size()), "files");
  const auto readLayout = [&inputs](size_t k) {
    const std::string& path = inputs[k];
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
    return layout;
  };
  OrderedWork<SpcLayout> work(
      0, inputs.size(), std::min(readers, static_cast<int>(inputs.size())), kReadAhead,
      [](size_t k) { return k; }, [](size_t) { return int64_t{0}; },
      [&] {
        return OrderedWork<SpcLayout>::Worker(
            [&](size_t k, SpcLayout& into) { into = readLayout(k); });
      });
  for (const std::string& path : inputs) {
    files.push_back({path, work.take()});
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

// The subfiles as runs of one file each, in subfile order.
std::vector<SpectrumRun> runsOf(const std::vector<Entry>& entries, size_t fileCount,
                                int64_t bytesPerSpectrum) {
  const auto most = static_cast<size_t>(std::max<int64_t>(1, kRunBytes / bytesPerSpectrum));
  std::vector<SpectrumRun> runs;
  std::vector<bool> started(fileCount, false);
  for (size_t k = 0; k < entries.size(); ++k) {
    const auto file = static_cast<size_t>(entries[k].file);
    if (runs.empty() || runs.back().file != entries[k].file || runs.back().count == most) {
      runs.push_back({entries[k].file, k, 0, !started[file], false});
      started[file] = true;
    }
    ++runs.back().count;
  }
  std::vector<bool> later(fileCount, false);
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    run->keepOpen = later[static_cast<size_t>(run->file)];
    later[static_cast<size_t>(run->file)] = true;
  }
  return runs;
}

// The runs read on threads of their own, taken in order. A run that failed there is read
// again here, with no other reader at work, as a reading in order reads it: two names of one
// file, opened by the component at once, refuse each other. Then the threads start again
// after it.
class RunReading {
 public:
  RunReading(Context& context, const std::vector<SeriesFile>& files,
             const std::vector<int>& spectra, const std::vector<SpectrumRun>& runs,
             RunLayout layout, int readers)
      : context_(context), files_(files), spectra_(spectra), runs_(runs), layout_(layout) {
    // Runs of one file, or of files of one name, go to one thread: never opened at once.
    std::unordered_map<std::string_view, size_t> firstNamed;
    affinity_.reserve(runs.size());
    for (const SpectrumRun& run : runs) {
      const std::string& path = files[static_cast<size_t>(run.file)].path;
      affinity_.push_back(firstNamed.try_emplace(path, firstNamed.size()).first->second);
    }
    threads_ = std::min(readers, static_cast<int>(firstNamed.size()));
    const int64_t valueBytes = (layout.storedX ? 12 : 4) * int64_t{layout.points};
    cost_.reserve(runs.size());
    for (const SpectrumRun& run : runs) {
      const int64_t texts =
          run.firstOfFile ? files[static_cast<size_t>(run.file)].layout.header.fileSize : 0;
      cost_.push_back(static_cast<int64_t>(run.count) * valueBytes + texts);
    }
    startAt(0);
  }

  DecodedRun next() {
    const size_t run = next_++;
    std::optional<DecodedRun> decoded;
    try {
      decoded = work_->take();
    } catch (...) {
    }
    if (decoded && !decoded->failure) return std::move(*decoded);
    work_.reset();
    if (!alone_) alone_.emplace(context_.component(), files_, spectra_, layout_);
    DecodedRun again;
    alone_->read(runs_[run], again);
    startAt(next_);
    return again;
  }

  // A run's room, for the threads to read into again: what one thread allocates and another
  // frees costs both of them.
  void giveBack(DecodedRun&& decoded) {
    if (work_) work_->giveBack(std::move(decoded));
  }

 private:
  void startAt(size_t first) {
    if (first == runs_.size()) return;
    work_.emplace(
        first, runs_.size(), threads_, kReadAhead, [this](size_t run) { return affinity_[run]; },
        [this](size_t run) { return cost_[run]; },
        [this] {
          // The component and the reader belong to the thread that makes them.
          auto state = std::make_shared<ReaderState>(files_, spectra_, layout_);
          return OrderedWork<DecodedRun>::Worker([this, state](size_t run, DecodedRun& into) {
            state->reader.read(runs_[run], into);
          });
        });
  }

  struct ReaderState {
    ReaderState(const std::vector<SeriesFile>& files, const std::vector<int>& spectra,
                RunLayout layout)
        : reader(component, files, spectra, layout) {}
    platform::Component component;
    SeriesReader reader;
  };

  Context& context_;
  const std::vector<SeriesFile>& files_;
  const std::vector<int>& spectra_;
  const std::vector<SpectrumRun>& runs_;
  const RunLayout layout_;
  std::vector<size_t> affinity_;
  std::vector<int64_t> cost_;
  int threads_ = 1;
  size_t next_ = 0;
  std::optional<OrderedWork<DecodedRun>> work_;
  std::optional<SeriesReader> alone_;
};

// The series' header texts, one item per field: each file's value (a line of it when there
// are several files), in file order, as the files' texts come in any order.
class SeriesItems {
 public:
  explicit SeriesItems(size_t fileCount) : pending_(fileCount), arrived_(fileCount, false) {}

  void add(size_t file, SeriesTexts& texts) {
    if (file != next_) {
      pending_[file] = std::move(texts);
      arrived_[file] = true;
      return;
    }
    append(texts);
    for (++next_; next_ < arrived_.size() && arrived_[next_]; ++next_) {
      append(pending_[next_]);
      pending_[next_] = {};
    }
  }
  const std::string& item(size_t field) const { return joined_[field]; }
  void release(size_t field) { std::string().swap(joined_[field]); }

 private:
  void append(const SeriesTexts& texts) {
    for (size_t field = 0; field < kSeriesTextCount; ++field) joined_[field] += texts[field];
  }

  std::vector<SeriesTexts> pending_;
  std::vector<bool> arrived_;
  size_t next_ = 0;
  SeriesTexts joined_;
};

// The subfile items by their index, looked up once.
struct SubfileItems {
  int spectrum, fileNumber, spectrumInFile, points;
};
SubfileItems subfileItems(DataBlock* block) {
  return {orv_getParamIndex(block, kSpectrum), orv_getParamIndex(block, kFileNumber),
          orv_getParamIndex(block, kSpectrumInFile), orv_getParamIndex(block, kPoints)};
}

std::string pointsText(const Shape& shape) {
  if (shape.samePoints) return std::to_string(shape.points) + " points each";
  return std::to_string(shape.least) + " to " + std::to_string(shape.points) +
         " points (stored at " + std::to_string(shape.points) + ", the count in \"" + kPoints +
         "\")";
}

}  // namespace

int defaultReaders() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostReaders));
}

int importCommand(Context& context, const std::string& output,
                  const std::vector<std::string>& inputs, TValueSource tValueSource) {
  return importWithReaders(context, output, inputs, tValueSource, defaultReaders());
}

int importWithReaders(Context& context, const std::string& output,
                      const std::vector<std::string>& inputs, TValueSource tValueSource,
                      int readers) {
  // An output that cannot be written and names the libraries cannot take are refused before
  // any input is read; an input that is not a regular file, before it is opened.
  requireOutputFile(output);
  platform::libraryPath(output, "orvlib");
  for (const std::string& path : inputs) platform::libraryPath(path, "pellix");
  readers = std::max(readers, 1);
  const std::vector<SeriesFile> files = readLayouts(context, inputs, readers);
  Shape shape = shapeOf(files);
  const SeriesTValues tValues = seriesTValues(files, tValueSource);
  bool reordered = false;
  const std::vector<Entry> entries = entriesOf(files, tValues, reordered);
  const int spectra = static_cast<int>(entries.size());

  std::vector<int> spectrumInFile;
  spectrumInFile.reserve(entries.size());
  for (const Entry& entry : entries) spectrumInFile.push_back(entry.spectrum);
  const RunLayout layout{shape.points, !shape.computed, files.size() > 1};
  const std::vector<SpectrumRun> runs =
      runsOf(entries, files.size(), (layout.storedX ? 12 : 4) * int64_t{shape.points});
  RunReading reading(context, files, spectrumInFile, runs, layout, readers);

  // The first file in tValue order gives the axis titles, and stored X its range.
  DecodedRun decoded = reading.next();
  shape.xTitle = decoded.xTitle;
  shape.yTitle = decoded.yTitle;
  if (!shape.computed && !decoded.failure && !decoded.points.empty()) {
    shape.first = decoded.x.front();
    shape.last = decoded.x[static_cast<size_t>(decoded.points.front()) - 1];
  }
  const std::string& firstPath = files[static_cast<size_t>(entries.front().file)].path;

  DataDirectory* header = orv_createDataDirectory(0);
  addText(header, "tValue");
  addInt(header, "SPC files");
  for (const char* field : kSeriesTextFields) addText(header, field);
  const std::string description =
      std::to_string(spectra) + (spectra == 1 ? " spectrum from " : " spectra from ") +
      std::to_string(inputs.size()) + (inputs.size() == 1 ? " SPC file" : " SPC files");
  Container container =
      Container::create(output, text::fileName(inputs.front()), "orvtool import", description,
                        header, subfileDirectory(shape), spectra, kAllChecks);
  try {
    SeriesItems items(files.size());
    DataBlock* block = container.subfileBlock();
    const SubfileItems subfileItem = subfileItems(block);
    {
      Progress progress(context, "importing", spectra, "spectra");
      const auto points = static_cast<size_t>(shape.points);
      for (size_t r = 0; r < runs.size(); ++r) {
        const SpectrumRun& run = runs[r];
        if (r > 0) decoded = reading.next();
        const std::string& path = files[static_cast<size_t>(run.file)].path;
        if (run.firstOfFile && decoded.titlesRead &&
            (decoded.xTitle != shape.xTitle || decoded.yTitle != shape.yTitle)) {
          throw ToolError(path + ": its axes are \"" + decoded.xTitle + "\" and \"" +
                          decoded.yTitle + "\", those of " + firstPath + " \"" + shape.xTitle +
                          "\" and \"" + shape.yTitle + "\": a container holds spectra of one kind");
        }
        if (decoded.failure) std::rethrow_exception(decoded.failure);
        if (run.firstOfFile) items.add(static_cast<size_t>(run.file), decoded.texts);
        for (size_t k = 0; k < run.count; ++k) {
          const Entry& entry = entries[run.first + k];
          check(orv_writeParamByIndex(block, subfileItem.spectrum, 0, decoded.y.data() + k * points,
                                      shape.points),
                "the values of a spectrum");
          if (!shape.computed) {
            check(
                orv_writeAxis(block, kSpectrum, 1, 0, decoded.x.data() + k * points, shape.points),
                "the X values of a spectrum");
          }
          const int fileNumber = entry.file + 1;
          check(orv_writeParamByIndex(block, subfileItem.fileNumber, 0, &fileNumber, 1),
                kFileNumber);
          check(orv_writeParamByIndex(block, subfileItem.spectrumInFile, 0, &entry.spectrum, 1),
                kSpectrumInFile);
          if (!shape.samePoints) {
            check(orv_writeParamByIndex(block, subfileItem.points, 0, &decoded.points[k], 1),
                  kPoints);
          }
          container.appendSubfile(entry.tValue);
          progress.set(container.subfileCount());
        }
        reading.giveBack(std::move(decoded));
      }
    }
    {
      Progress progress(context, "writing header items", static_cast<int64_t>(kSeriesTextCount));
      DataBlock* headerBlock = container.headerBlock();
      check(orv_writeAsciiString(headerBlock, "tValue", tValues.meaning.c_str()), "tValue");
      const int fileCount = static_cast<int>(files.size());
      check(orv_writeParam(headerBlock, "SPC files", 0, &fileCount, 1), "SPC files");
      for (size_t field = 0; field < kSeriesTextCount; ++field) {
        check(
            orv_writeAsciiString(headerBlock, kSeriesTextFields[field], items.item(field).c_str()),
            std::string("header item \"") + kSeriesTextFields[field] + "\"");
        items.release(field);
        progress.set(static_cast<int64_t>(field) + 1);
      }
    }
    Progress progress(context, "closing", 1, "containers");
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
