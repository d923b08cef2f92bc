// info: what a file holds, without its values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "commands/commands.h"
#include "container/container.h"
#include "error.h"
#include "spc/pellix_spc_file.h"
#include "spectra.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

void field(std::ostream& out, const std::string& name, const std::string& value) {
  out << "  " << name << std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') << value << '\n';
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string axisText(const Item& item, int axis) {
  const Axis& a = item.axes[axis];
  std::string text = a.name.empty() ? "" : quoted(a.name) + " ";
  if (!a.units.empty()) text += "[" + a.units + "] ";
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

void describeDirectory(std::ostream& out, const char* title, DataBlock* block) {
  const std::vector<Item> items = itemsOf(block);
  out << title << " (" << items.size() << (items.size() == 1 ? " item)\n" : " items)\n");
  for (const Item& item : items) {
    out << "  " << item.index << "  " << quoted(item.name) << ": " << axisText(item, 0) << '\n';
    for (int axis = 1; axis < item.nbrDim; ++axis)
      out << "       axis " << axis << ": " << axisText(item, axis) << '\n';
  }
}

void containerInfo(Context& context, const std::string& path) {
  Container container = Container::open(path);
  std::ostream& out = context.out;
  const int flags = container.flags();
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
  if (count > 0) {
    Progress progress(context, "reading tValues", count, "subfiles");
    const auto [low, high] = container.tValueRange([&](int read) { progress.set(read); });
    field(out, "tValues", text::number(low) + " .. " + text::number(high));
  }
  describeDirectory(out, "header directory", container.headerBlock());
  describeDirectory(out, "subfile directory", container.subfileBlock());
}

void spcInfo(Context& context, const std::string& path) {
  PellixSpcFile document(context.component(), path);
  const SpcHeader& h = document.header();
  std::ostream& out = context.out;
  char text[64];
  out << "SPC file " << path << '\n';
  std::snprintf(text, sizeof text, "0x%02X (%s)", h.fversn,
                h.oldFormat ? "old 256-byte header" : "new header");
  field(out, "version", text);
  std::snprintf(text, sizeof text, "0x%02X ", h.ftflgs);
  field(out, "flags", text + spcFlagNames(h.ftflgs));
  field(out, "layout", layoutText(h.layout()));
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
  std::vector<double> x, y;
  for (int s = 0; s < count; ++s) {
    document.spectrum(s, x, y);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (double v : y) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    out << "  " << s << "  " << x.size() << " points, z = " << document.zIndex(s);
    if (!x.empty()) out << ", X " << text::number(x.front()) << " .. " << text::number(x.back());
    if (low <= high) out << ", Y " << text::number(low) << " .. " << text::number(high);
    out << '\n';
  }
  if (!log.empty()) {
    out << "log text\n";
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find_first_of("\r\n", start);
      if (end == std::string::npos) end = log.size();
      if (end > start) out << "  " << log.substr(start, end - start) << '\n';
      start = end + 1;
    }
  }
}

}  // namespace

int infoCommand(Context& context, const std::string& path) {
  if (kindOf(path) == FileKind::kContainer) {
    containerInfo(context, path);
  } else {
    spcInfo(context, path);
  }
  return kSuccess;
}

}  // namespace orvtool
