// import: SPC files into one new container, a subfile per spectrum. A container holds
// spectra of one kind: every spectrum must have the point count and the axis titles of the
// first. Y is stored as floats; X is computed when every spectrum has the same evenly
// spaced X values, else stored with each subfile; the Z value becomes the tValue; each
// file's header texts become header items.
#include <cmath>
#include <filesystem>

#include "commands/commands.h"
#include "container/container.h"
#include "error.h"
#include "file_kind.h"
#include "files.h"
#include "platform/platform.h"
#include "spc/pellix_spc_file.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

constexpr int kAllChecks = FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM |
                           FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE;
constexpr char kSpectrum[] = "Spectrum";
constexpr char kFileNumber[] = "File number";
constexpr char kSpectrumInFile[] = "Spectrum in file";
// Spacing that differs from the mean by less than this share of it counts as even.
constexpr double kEvenTolerance = 1e-6;

struct Shape {
  std::string firstPath;
  int points = -1;
  std::string xTitle, yTitle;
  double first = 0, last = 0;
  bool computed = true;
};

struct SourceTexts {
  std::string file, comments, instrument, method, date, time, log;
};

bool evenlySpaced(const std::vector<double>& x) {
  if (x.size() < 2) return true;
  const double step = (x.back() - x.front()) / static_cast<double>(x.size() - 1);
  if (!std::isfinite(step) || step == 0) return false;
  for (size_t i = 1; i < x.size(); ++i) {
    if (std::fabs(x[i] - x[i - 1] - step) > kEvenTolerance * std::fabs(step)) return false;
  }
  return true;
}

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
  return directory;
}

std::vector<std::pair<std::string, std::string>> headerItems(
    const std::vector<SourceTexts>& sources) {
  std::vector<std::pair<std::string, std::string>> items;
  for (size_t k = 0; k < sources.size(); ++k) {
    const std::string suffix = sources.size() == 1 ? std::string() : std::to_string(k + 1);
    const SourceTexts& s = sources[k];
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"File", s.file},
                                      {"Comments", s.comments},
                                      {"Instrument", s.instrument},
                                      {"Method", s.method},
                                      {"Date", s.date},
                                      {"Time", s.time},
                                      {"Log", s.log}}) {
      std::string itemName = name;
      if (!suffix.empty()) itemName.append(1, ' ').append(suffix);
      items.emplace_back(std::move(itemName), value);
    }
  }
  return items;
}

// The first pass: every spectrum must fit the shape of the first.
void survey(PellixSpcFile& document, Shape& shape, int& spectra) {
  const std::string& path = document.path();
  const int count = document.spectrumCount();
  if (count < 1) throw ToolError(path + ": holds no spectra");
  const std::string xTitle = document.xAxisTitle();
  const std::string yTitle = document.yAxisTitle();
  std::vector<double> x, y;
  for (int s = 0; s < count; ++s) {
    document.spectrum(s, x, y);
    if (x.empty()) throw ToolError(path + ": spectrum " + std::to_string(s) + " has no points");
    if (shape.points < 0) {
      shape = Shape{path, static_cast<int>(x.size()), xTitle, yTitle, x.front(), x.back(), true};
    } else if (static_cast<int>(x.size()) != shape.points) {
      throw ToolError(path + ": spectrum " + std::to_string(s) + " has " +
                      std::to_string(x.size()) + " points, " + shape.firstPath + " " +
                      std::to_string(shape.points) + ": a container holds spectra of one length");
    } else if (xTitle != shape.xTitle || yTitle != shape.yTitle) {
      throw ToolError(path + ": its axes are \"" + xTitle + "\" and \"" + yTitle + "\", those of " +
                      shape.firstPath + " \"" + shape.xTitle + "\" and \"" + shape.yTitle +
                      "\": a container holds spectra of one kind");
    }
    const double span = shape.last - shape.first;
    shape.computed = shape.computed && evenlySpaced(x) && same(x.front(), shape.first, span) &&
                     same(x.back(), shape.last, span);
    ++spectra;
  }
}

}  // namespace

int importCommand(Context& context, const std::string& output,
                  const std::vector<std::string>& inputs) {
  // An output that cannot be written, inputs that are not files, and names the libraries
  // cannot take are refused before any input is read.
  requireOutputFile(output);
  platform::libraryPath(output, "orvlib");
  for (const std::string& path : inputs) {
    requireInputFile(path);
    requireSpcLike(path);
    platform::libraryPath(path, "pellix");
  }
  Shape shape;
  std::vector<SourceTexts> sources;
  int spectra = 0;
  {
    Progress progress(context, "reading", static_cast<int64_t>(inputs.size()));
    for (const std::string& path : inputs) {
      PellixSpcFile document(context.component(), path);
      survey(document, shape, spectra);
      sources.push_back({text::fileName(path), document.comments(), document.instrument(),
                         document.method(), document.date(), document.time(), document.logText()});
      progress.set(static_cast<int64_t>(sources.size()));
    }
  }

  DataDirectory* header = orv_createDataDirectory(0);
  const auto items = headerItems(sources);
  for (const auto& item : items) addText(header, item.first);
  const std::string description =
      std::to_string(spectra) + (spectra == 1 ? " spectrum from " : " spectra from ") +
      std::to_string(inputs.size()) + (inputs.size() == 1 ? " SPC file" : " SPC files");
  Container container =
      Container::create(output, sources.front().file, "orvtool import", description, header,
                        subfileDirectory(shape), spectra, kAllChecks);
  try {
    DataBlock* headerBlock = container.headerBlock();
    for (const auto& [name, value] : items) {
      check(orv_writeAsciiString(headerBlock, name.c_str(), value.c_str()),
            "header item \"" + name + "\"");
    }
    DataBlock* block = container.subfileBlock();
    Progress progress(context, "importing", spectra);
    std::vector<double> x, y;
    std::vector<float> values;
    for (size_t k = 0; k < inputs.size(); ++k) {
      PellixSpcFile document(context.component(), inputs[k]);
      const int count = document.spectrumCount();
      for (int s = 0; s < count; ++s) {
        document.spectrum(s, x, y);
        if (static_cast<int>(y.size()) != shape.points)
          throw ToolError(inputs[k] + ": changed while it was imported");
        values.assign(y.begin(), y.end());
        check(orv_writeParam(block, kSpectrum, 0, values.data(), shape.points),
              "the values of a spectrum");
        if (!shape.computed)
          check(orv_writeAxis(block, kSpectrum, 1, 0, x.data(), shape.points),
                "the X values of a spectrum");
        const int fileNumber = static_cast<int>(k) + 1;
        check(orv_writeParam(block, kFileNumber, 0, &fileNumber, 1), kFileNumber);
        check(orv_writeParam(block, kSpectrumInFile, 0, &s, 1), kSpectrumInFile);
        container.appendSubfile(document.zIndex(s));
        progress.set(container.subfileCount());
      }
    }
    container.close();
  } catch (...) {
    // No half-made container is left behind, and a file it was to replace stays as it was.
    container.discard();
    throw;
  }
  context.out << "wrote " << output << ": " << description << ", " << shape.points
              << " points each, X "
              << (shape.computed ? "computed from its range" : "stored with every spectrum")
              << '\n';
  return kSuccess;
}

}  // namespace orvtool
