// info: what a file holds, without its values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "commands/commands.h"
#include "container/container.h"
#include "error.h"
#include "spc/pellix_spc_file.h"
#include "spectra.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

// Values line up in one column: the name is padded to 18 characters, so "flags" gets 13 spaces. A
// name of 18 or more characters still gets one space, which keeps the subtraction from wrapping
// round.
void field(std::ostream& out, const std::string& name, const std::string& value) {
  out << "  " << name << std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') << value << '\n';
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string axisText(const Item& item, int axis) {
  const Axis& a = item.axes[axis];
  std::string text = a.name.empty() ? "" : quoted(a.name) + " ";
  if (!a.units.empty()) text += "[" + a.units + "] ";
  // Axis 0 describes the item's values, so it gives their type and no range. For text, its point
  // count is the length in characters, with 0 standing for variable length.
  if (axis == 0) {
    text += typeName(a.type);
    if (item.isText())
      text += a.nPts > 0 ? " of " + std::to_string(a.nPts) + " characters" : " of variable length";
    return text;
  }
  text += typeName(a.type) + ", " + std::to_string(a.nPts) + " points, " + text::number(a.min) +
          " .. " + text::number(a.max);
  return text;
}

// An item's listing after its index and name: the first line's text, then a line for each
// further axis.
std::string descriptionOf(const Item& item) {
  // The result always ends in a newline, so whoever prints it adds none. It is also compared as a
  // whole: two items group together when these strings are equal.
  std::string text = axisText(item, 0) + '\n';
  for (int axis = 1; axis < item.nbrDim; ++axis)
    text += "       axis " + std::to_string(axis) + ": " + axisText(item, axis) + '\n';
  return text;
}

// The name without its trailing number ("File " of "File 12"), or nothing when it has none.
std::optional<std::string_view> stemOf(const std::string& name) {
  // For "File 12" the last non-digit is at 4, so digits is 5 and the stem is "File ". A name of
  // digits alone gives npos + 1, which wraps to 0: an empty stem, yet still a numbered name. An
  // empty name also gives 0, but that equals its size, so it has no stem. The view points into the
  // name, which must outlive it.
  const size_t digits = name.find_last_not_of("0123456789") + 1;
  if (digits == name.size()) return std::nullopt;
  return std::string_view(name).substr(0, digits);
}

// Items listed on one line: the first and last of them and how many they are.
struct Repeat {
  // Both are positions in the items vector, not the index an item prints. In a family, other items
  // may lie between them, so count can be less than last - first + 1.
  size_t first = 0;
  size_t last = 0;
  size_t count = 0;
};

// Families of items named alike but for a trailing number, with the same listing, are shown
// on one line from this many items; runs of neighbours with the same listing and names
// without a number, from this many (fewer are more likely fields written by hand). A numbered
// item outside a family is never part of a run, which would hide its name.
constexpr size_t kFewestNumbered = 3;
constexpr size_t kFewestInRun = 10;

// For each item, the family it is shown in, if any.
std::vector<const Repeat*> families(const std::vector<Item>& items,
                                    const std::vector<std::string>& descriptions,
                                    std::unordered_map<std::string, Repeat>& found) {
  // An empty key marks a name without a trailing number; a real key has at least its length and
  // the colon.
  std::vector<std::string> keys(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const auto stem = stemOf(items[i].name);
    if (!stem) continue;
    // The stem's length first, so that no other stem and listing make the same key.
    keys[i] = std::to_string(stem->size()) + ":" + std::string(*stem) + descriptions[i];
    Repeat& family = found[keys[i]];
    if (family.count == 0) family.first = i;
    family.last = i;
    ++family.count;
  }
  // A second pass is needed because a family's count is final only after every item has been seen.
  // The pointers lead into the caller's map, whose elements stay in place when it rehashes, so the
  // map must outlive the result.
  std::vector<const Repeat*> familyOf(items.size(), nullptr);
  for (size_t i = 0; i < items.size(); ++i) {
    if (keys[i].empty()) continue;
    const Repeat& family = found.at(keys[i]);
    if (family.count >= kFewestNumbered) familyOf[i] = &family;
  }
  return familyOf;
}

// Lists a directory in item order, either line by line or with like items folded together.
// Descriptions are built once up front, since both grouping and printing use them.
void describeDirectory(std::ostream& out, const char* title, DataBlock* block, bool everyItem) {
  const std::vector<Item> items = itemsOf(block);
  out << title << " (" << items.size() << (items.size() == 1 ? " item)\n" : " items)\n");
  std::vector<std::string> descriptions;
  descriptions.reserve(items.size());
  for (const Item& item : items) descriptions.push_back(descriptionOf(item));
  const auto line = [&](size_t i) {
    out << "  " << items[i].index << "  " << quoted(items[i].name) << ": " << descriptions[i];
  };
  // The first item's description stands for the whole group, because grouping requires equal
  // descriptions.
  const auto summary = [&](const Repeat& r) {
    out << "  " << items[r.first].index << " .. " << items[r.last].index << "  "
        << quoted(items[r.first].name) << " .. " << quoted(items[r.last].name) << ": " << r.count
        << " items, " << descriptions[r.first];
  };
  if (everyItem) {
    for (size_t i = 0; i < items.size(); ++i) line(i);
    return;
  }
  // Declared here, not inside families(), because familyOf points into it until the loop ends.
  std::unordered_map<std::string, Repeat> found;
  const std::vector<const Repeat*> familyOf = families(items, descriptions, found);
  const auto inRun = [&](size_t i) { return !stemOf(items[i].name); };
  for (size_t i = 0; i < items.size(); ++i) {
    if (familyOf[i] != nullptr) {
      // A family is printed where its first member stands and its later members are skipped, even
      // when unrelated items lie between them. Those items then follow the family's line.
      if (familyOf[i]->first == i) summary(*familyOf[i]);
      continue;
    }
    size_t last = i;
    // A numbered item fails inRun at once, so last stays at i and the item gets its own line.
    // Names within a run may differ; only the descriptions must match.
    while (inRun(i) && last + 1 < items.size() && inRun(last + 1) &&
           descriptions[last + 1] == descriptions[i])
      ++last;
    // The run is inclusive at both ends: i = 4 and last = 13 make 10 items, just enough to fold.
    // In a shorter run only item i is printed here, and the next pass measures the rest again.
    if (last + 1 - i >= kFewestInRun) {
      summary(Repeat{i, last, last + 1 - i});
      // The loop's own increment then steps to the item after the run.
      i = last;
    } else {
      line(i);
    }
  }
}

void containerInfo(Context& context, const std::string& path, bool everyItem) {
  Container container = Container::open(context, path);
  std::ostream& out = context.out;
  const int flags = container.flags();
  // Room enough for any 32-bit value: "0x", eight hex digits and the terminator take 11
  // characters.
  char flagText[16];
  std::snprintf(flagText, sizeof flagText, "0x%02X", static_cast<unsigned>(flags));
  out << "container " << path << '\n';
  field(out, "signature", container.signature());
  field(out, "data origin", container.dataOrigin());
  field(out, "application", container.application());
  field(out, "description", container.description());
  field(out, "flags", std::string(flagText) + " " + flagNames(flags));
  const int count = container.subfileCount();
  field(out, "subfiles", std::to_string(count));
  // Without subfiles there is no lowest or highest tValue to show, so the line is omitted.
  if (count > 0) {
    Progress progress(context, "reading tValues", count, "subfiles");
    const auto [low, high] = container.tValueRange([&](int read) { progress.set(read); });
    field(out, "tValues", text::number(low) + " .. " + text::number(high));
  }
  describeDirectory(out, "header directory", container.headerBlock(), everyItem);
  describeDirectory(out, "subfile directory", container.subfileBlock(), everyItem);
}

void spcInfo(Context& context, const std::string& path) {
  PellixSpcFile document(context.component(), path);
  const SpcHeader& h = document.header();
  std::ostream& out = context.out;
  // Shared by the version and flags lines; field() writes its value out before returning, so the
  // buffer can be filled again.
  char text[64];
  out << "SPC file " << path << '\n';
  std::snprintf(text, sizeof text, "0x%02X (%s)", h.fversn,
                h.oldFormat ? "old 256-byte header" : "new header");
  field(out, "version", text);
  std::snprintf(text, sizeof text, "0x%02X ", h.ftflgs);
  field(out, "flags", text + spcFlagNames(h.ftflgs));
  field(out, "layout", layoutText(h.layout()));
  // An exponent of -128 is the format's mark for values stored as floats, so it is spelled out and
  // not shown as a scale.
  field(out, "exponent", h.fexp == -128 ? "-128 (float values)" : std::to_string(h.fexp));
  field(out, "experiment", std::to_string(h.fexper));
  field(out, "X unit code", std::to_string(h.fxtype));
  field(out, "Y unit code", std::to_string(h.fytype));
  const int count = document.spectrumCount();
  field(out, "spectra", std::to_string(count));
  field(out, "X axis", document.xAxisTitle() + " (" + xUnitName(document.xUnit()) + ")");
  field(out, "Y axis", document.yAxisTitle() + " (" + yUnitName(document.yUnit()) + ")");
  field(out, "data type", dataTypeName(document.dataType()));
  field(out, "date", document.date());
  field(out, "time", document.time());
  field(out, "instrument", document.instrument());
  field(out, "method", document.method());
  field(out, "comments", document.comments());
  const std::string log = document.logText();
  field(out, "log",
        std::to_string(document.logDataSize()) + " bytes of data, " + std::to_string(log.size()) +
            " bytes of text");
  out << "spectra\n";
  // Kept outside the loop so that each spectrum can reuse the same two vectors.
  std::vector<double> x, y;
  for (int s = 0; s < count; ++s) {
    document.spectrum(s, x, y);
    // Starting from +infinity and -infinity leaves low above high until a finite value is met.
    // With Y values 3, NaN and -1 the result is -1 .. 3.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (double v : y) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    out << "  " << s << "  " << x.size() << " points, z = " << text::number(document.z(s));
    // The first and last X as stored, not the least and greatest, so a descending axis reads 4000
    // .. 400.
    if (!x.empty()) out << ", X " << text::number(x.front()) << " .. " << text::number(x.back());
    // False when Y is empty or holds no finite value, and the range is then left out.
    if (low <= high) out << ", Y " << text::number(low) << " .. " << text::number(high);
    out << '\n';
  }
  if (!log.empty()) {
    out << "log text\n";
    size_t start = 0;
    while (start < log.size()) {
      // Either character ends a line, so CR LF yields an empty piece between the two, which is
      // skipped along with blank lines. In "a\r\nb", start goes 0, 2, 3, and just "a" and "b" are
      // printed.
      size_t end = log.find_first_of("\r\n", start);
      if (end == std::string::npos) end = log.size();
      if (end > start) out << "  " << log.substr(start, end - start) << '\n';
      start = end + 1;
    }
  }
}

}  // namespace

// Whatever kindOf does not report as a container is read as an SPC file. everyItem has no effect
// there, since that listing folds nothing.
int infoCommand(Context& context, const std::string& path, bool everyItem) {
  if (kindOf(path) == FileKind::kContainer) {
    containerInfo(context, path, everyItem);
  } else {
    spcInfo(context, path);
  }
  return kSuccess;
}

}  // namespace orvtool
