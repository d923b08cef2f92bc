// dump: the values of a container's header block and subfiles, or an SPC file's properties
// and spectra, as text or as JSON.
#include <algorithm>

#include "commands/commands.h"
#include "container/container.h"
#include "error.h"
#include "output/markup.h"
#include "output_target.h"
#include "spc/pellix_spc_file.h"
#include "spectra.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

// The most elements or coordinates fetched in one call, which bounds the texts and numbers held in
// memory at once. An item of 150000 values is read as 65536, 65536 and 18928.
constexpr int kChunk = 65536;
constexpr int kValuesPerLine = 8;

// Decides whether an item's values can be printed at all. The range test relies on the numeric
// type codes lying together between TYPE_BYTE and TYPE_DCOMPLEX; texts are let in separately. Both
// item writers ask this before they fetch elements: a refused item gets a note in the text dump
// and no "values" member in JSON.
bool hasValueAccess(const Item& item) {
  const int type = item.axes[0].type;
  return (type >= TYPE_BYTE && type <= TYPE_DCOMPLEX) || item.isText();
}

// Runs `each` over the item's element texts, a chunk at a time.
template <typename Each>
void forEachElement(DataBlock* block, const Item& item, bool json, Each each) {
  const int64_t total = item.nbrPoints();
  for (int64_t first = 0; first < total; first += kChunk) {
    const int count = static_cast<int>(std::min<int64_t>(kChunk, total - first));
    for (const std::string& text : elementTexts(block, item, static_cast<int>(first), count, json))
      each(text);
  }
}

// Coordinates of an item whose values have been read: an axis cannot have more points than
// the item has values, unless it has none.
template <typename Each>
void forEachCoordinate(DataBlock* block, const Item& item, int axis, Each each) {
  const int total = item.nbrPoints() > 0 ? item.axes[axis].nPts : 0;
  for (int first = 0; first < total; first += kChunk) {
    for (double v : axisValues(block, item, axis, first, std::min(kChunk, total - first))) each(v);
  }
}

// Shortest text of either width: a Z stored as a float reads as that float.
template <typename Real>
std::string jsonNumber(Real value) {
  const std::string text = text::number(value);
  // JSON has no literal for NaN or infinity. Writing null keeps the output parseable and the later
  // values of a list at their positions.
  return text == "nan" || text == "inf" || text == "-inf" ? "null" : text;
}

// The order of the cases matters: unreadable types go first so that no later branch fetches their
// values, and texts come before the one-dimensional case, which a text item can match too.
void textItem(std::ostream& out, DataBlock* block, const Item& item) {
  out << "  \"" << item.name << "\"";
  if (!hasValueAccess(item)) {
    out << ": (" << typeName(item.axes[0].type) << " values are not readable)\n";
  } else if (item.isText()) {
    out << ": \"" << itemText(block, item) << "\"\n";
  } else if (item.nbrDim == 1) {
    out << ':';
    forEachElement(block, item, false, [&](const std::string& v) { out << ' ' << v; });
    out << '\n';
  } else if (item.isSeries()) {
    // Axis 0 describes the values and axis 1 the X coordinates, so the heading names X first, as
    // the rows do. Where the value axis has no name, the item's own name heads the column.
    out << " (" << item.nbrPoints() << " points)\n    " << axisTitle(item.axes[1]) << '\t'
        << (item.axes[0].name.empty() ? item.name : axisTitle(item.axes[0])) << '\n';
    // A chunk of coordinates for each chunk of values, so that only values really in the
    // block size anything.
    const int total = item.axes[1].nPts;
    for (int first = 0; first < total; first += kChunk) {
      const int count = std::min(kChunk, total - first);
      const std::vector<std::string> values = elementTexts(block, item, first, count, false);
      // Fetched with the same start and count as the values, so that x[k] and values[k] belong to
      // one point.
      const std::vector<double> x = axisValues(block, item, 1, first, count);
      for (int k = 0; k < count; ++k)
        out << "    " << text::number(x[k]) << '\t' << values[k] << '\n';
    }
  } else {
    out << " (" << item.nbrPoints() << " values)\n";
    int64_t k = 0;
    // Values wrap after eight to a line. With 10 values, k = 0 and k = 8 start a line with the
    // indent and k = 7 ends one; k finishes at 10, and 10 % 8 = 2 makes the check after the loop
    // end the short line. With 16 values the last line is already ended and that check adds
    // nothing.
    forEachElement(block, item, false, [&](const std::string& v) {
      out << (k % kValuesPerLine == 0 ? "    " : " ") << v
          << ((k + 1) % kValuesPerLine == 0 ? "\n" : "");
      ++k;
    });
    if (k % kValuesPerLine != 0) out << '\n';
    for (int axis = 1; axis < item.nbrDim; ++axis) {
      out << "    axis " << axis << " " << axisTitle(item.axes[axis]) << ":";
      forEachCoordinate(block, item, axis, [&](double v) { out << ' ' << text::number(v); });
      out << '\n';
    }
  }
}

void jsonItem(std::ostream& out, DataBlock* block, const Item& item) {
  out << "{\"name\": " << markup::json(item.name)
      << ", \"type\": " << markup::json(typeName(item.axes[0].type));
  if (item.isText()) {
    out << ", \"text\": " << markup::json(itemText(block, item));
  } else if (hasValueAccess(item)) {
    out << ", \"values\": [";
    bool first = true;
    // The element texts go out without markup::json, so elementTexts must deliver valid JSON when
    // asked for it.
    forEachElement(block, item, true, [&](const std::string& v) {
      out << (first ? "" : ", ") << v;
      first = false;
    });
    out << ']';
  }
  if (item.nbrDim > 1) {
    out << ", \"axes\": [";
    for (int axis = 1; axis < item.nbrDim; ++axis) {
      const Axis& a = item.axes[axis];
      out << (axis > 1 ? ", " : "") << "{\"name\": " << markup::json(a.name)
          << ", \"units\": " << markup::json(a.units)
          << ", \"type\": " << markup::json(typeName(a.type)) << ", \"values\": [";
      bool first = true;
      // The bound in forEachCoordinate holds only for items whose values have been read. For the
      // others the axis keeps its name, units and type, and its list of values stays empty.
      if (hasValueAccess(item) && !item.isText()) {
        forEachCoordinate(block, item, axis, [&](double v) {
          out << (first ? "" : ", ") << jsonNumber(v);
          first = false;
        });
      }
      out << "]}";
    }
    out << ']';
  }
  out << '}';
}

// Writes the items of one block, the header's or a subfile's. In JSON they form an array with an
// item per line, and a block without items gives "[]".
void block(std::ostream& out, DataBlock* data, bool json) {
  const std::vector<Item> items = itemsOf(data);
  if (json) out << '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (json) {
      out << (i > 0 ? ",\n  " : "\n  ");
      jsonItem(out, data, items[i]);
    } else {
      textItem(out, data, items[i]);
    }
  }
  if (json) out << (items.empty() ? "]" : "\n]");
}

void containerDump(Context& context, const DumpOptions& options) {
  Container container = Container::open(context, options.path);
  std::ostream& out = context.out;
  const int count = container.subfileCount();
  // Checked before anything is written, so a number out of range leaves no half-written JSON.
  if (options.subfile && *options.subfile >= count) {
    throw ToolError(options.path + ": no subfile " + std::to_string(*options.subfile) +
                    " (it has " + std::to_string(count) + ")");
  }
  const bool header = !options.subfile;
  const int first = options.subfile ? *options.subfile : 0;
  // The range is half-open: asking for subfile 3 gives 3 to 4, asking for all gives 0 to the
  // count, and asking for neither gives 0 to 0, which leaves just the header.
  const int last = options.subfile ? *options.subfile + 1 : options.all ? count : 0;
  if (options.json) {
    out << "{\"file\": " << markup::json(options.path) << ", \"kind\": \"container\"";
    if (header) {
      out << ",\n\"header\": ";
      block(out, container.headerBlock(), true);
    }
    // The array is opened only when a subfile will follow; the closing bracket at the end tests
    // the same condition, and the two must stay in step.
    if (last > first) out << ",\n\"subfiles\": [";
  } else if (header) {
    out << "header block\n";
    block(out, container.headerBlock(), false);
  }
  Progress progress(context, "dumping", last - first, "subfiles");
  for (int i = first; i < last; ++i) {
    // Must come before the items are written: they are taken from the container's subfile block,
    // which holds the subfile read last.
    const double t = container.readSubfile(i);
    if (options.json) {
      out << (i > first ? ",\n" : "\n") << "{\"index\": " << i << ", \"tValue\": " << jsonNumber(t)
          << ", \"items\": ";
      block(out, container.subfileBlock(), true);
      out << '}';
    } else {
      out << "subfile " << i << ", t = " << text::number(t) << '\n';
      block(out, container.subfileBlock(), false);
    }
    progress.set(i - first + 1);
  }
  if (options.json) out << (last > first ? "]" : "") << "}\n";
}

void spcDump(Context& context, const DumpOptions& options) {
  PellixSpcFile document(context.component(), options.path);
  std::ostream& out = context.out;
  const int count = document.spectrumCount();
  if (options.subfile && *options.subfile >= count) {
    throw ToolError(options.path + ": no spectrum " + std::to_string(*options.subfile) +
                    " (it has " + std::to_string(count) + ")");
  }
  // One table serves both formats, in the order printed. Its values are all strings, so JSON shows
  // even counts in quotes: three spectra read "NoOfSpectra": "3".
  const std::pair<const char*, std::string> properties[] = {
      {"NoOfSpectra", std::to_string(count)},
      {"Date", document.date()},
      {"Time", document.time()},
      {"XAxisTitle", document.xAxisTitle()},
      {"YAxisTitle", document.yAxisTitle()},
      {"XUnit", xUnitName(document.xUnit())},
      {"YUnit", yUnitName(document.yUnit())},
      {"DataType", dataTypeName(document.dataType())},
      {"Comments", document.comments()},
      {"Instrument", document.instrument()},
      {"Method", document.method()},
      {"LogDataSize", std::to_string(document.logDataSize())},
      {"LogText", document.logText()},
  };
  const bool header = !options.subfile;
  const int first = options.subfile ? *options.subfile : 0;
  const int last = options.subfile ? *options.subfile + 1 : options.all ? count : 0;
  if (options.json) {
    out << "{\"file\": " << markup::json(options.path) << ", \"kind\": \"spc\"";
    if (header) {
      out << ",\n\"properties\": {";
      bool firstProperty = true;
      for (const auto& [name, value] : properties) {
        out << (firstProperty ? "\n  " : ",\n  ") << markup::json(name) << ": "
            << markup::json(value);
        firstProperty = false;
      }
      out << "\n}";
    }
    if (last > first) out << ",\n\"spectra\": [";
  } else if (header) {
    out << "properties\n";
    for (const auto& [name, value] : properties) out << "  " << name << ": " << value << '\n';
  }
  // Declared outside the loop so that one spectrum's buffers can serve the next.
  std::vector<double> x, y;
  for (int s = first; s < last; ++s) {
    document.spectrum(s, x, y);
    // Kept as a float on purpose: 0.1 prints as 0.1, whereas widened to double it would print as
    // 0.10000000149011612.
    const float z = document.z(s);
    if (options.json) {
      out << (s > first ? ",\n" : "\n") << "{\"index\": " << s << ", \"z\": " << jsonNumber(z)
          << ", \"x\": [";
      for (size_t k = 0; k < x.size(); ++k) out << (k > 0 ? ", " : "") << jsonNumber(x[k]);
      out << "], \"y\": [";
      for (size_t k = 0; k < y.size(); ++k) out << (k > 0 ? ", " : "") << jsonNumber(y[k]);
      out << "]}";
    } else {
      out << "spectrum " << s << ", z = " << text::number(z) << " (" << x.size() << " points)\n    "
          << document.xAxisTitle() << '\t' << document.yAxisTitle() << '\n';
      // Counts by x alone, so y must hold at least as many values.
      for (size_t k = 0; k < x.size(); ++k)
        out << "    " << text::number(x[k]) << '\t' << text::number(y[k]) << '\n';
    }
  }
  if (options.json) out << (last > first ? "]" : "") << "}\n";
}

}  // namespace

int dumpCommand(Context& context, const DumpOptions& options) {
  // The kind is settled from the input before any output file is opened.
  const FileKind kind = kindOf(options.path);
  // Takes the context to write to as a parameter, so the same dump serves the output stream and a
  // file.
  const auto dump = [&](Context& target) {
    if (kind == FileKind::kContainer) {
      containerDump(target, options);
    } else {
      spcDump(target, options);
    }
  };
  if (isStandardOutput(options.output)) {
    // Lines printed as they come would run into a bar on the same terminal.
    Context target(context, context.out, !context.outputIsTerminal);
    dump(target);
  } else {
    writeOutput(context, options.output, [&](std::ostream& out) {
      Context target(context, out, true);
      dump(target);
    });
    // Reported on the caller's own stream, not in the dumped file, and reached only if the writing
    // did not throw.
    context.out << "wrote " << options.output << '\n';
  }
  return kSuccess;
}

}  // namespace orvtool
