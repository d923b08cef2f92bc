/*
 * Turns a container or an SPC file into one SeriesSet of labelled x and y arrays. loadSeries asks
 * kindOf for the kind, then hands over to containerSeries or spcSeries. Both pass the requested
 * indices through chosen before reading spectra, so a bad index fails before the first one is
 * read. For a container, one data block serves the whole run: the items are looked up in it once,
 * and their values are taken from it again after each readSubfile.
 */
#include "spectra.h"

#include <optional>

#include "container/container.h"
#include "container/journal.h"
#include "error.h"
#include "file_kind.h"
#include "files.h"
#include "spc/pellix_spc_file.h"
#include "spc/y_axis_title.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// An empty selection means the first indices up to the limit: with 3 available and a limit of 10
// it yields 0, 1, 2. A given selection ignores the limit and keeps its order and duplicates.
std::vector<int> chosen(const std::string& path, const std::vector<int>& selection, int available,
                        int defaultLimit, const char* what) {
  std::vector<int> indices;
  if (selection.empty()) {
    for (int i = 0; i < std::min(available, defaultLimit); ++i) indices.push_back(i);
    return indices;
  }
  for (int index : selection) {
    if (index < 0 || index >= available) {
      throw ToolError(path + ": no " + what + " " + std::to_string(index) + " (it has " +
                      std::to_string(available) + ")");
    }
  }
  return selection;
}

// Returns a reference into `items`, so the result must not outlive that list.
const Item& seriesItem(const std::string& path, const std::vector<Item>& items,
                       const std::string& name) {
  for (const Item& item : items) {
    // The first item with a requested name decides: if it is no series, the search ends with an
    // error instead of going on to a later item.
    if (name.empty() ? item.isSeries() : item.name == name) {
      if (!item.isSeries())
        throw ToolError(path + ": item \"" + name +
                        "\" is not a spectrum (real values over one axis)");
      return item;
    }
  }
  if (!name.empty()) throw ToolError(path + ": its subfiles have no item \"" + name + "\"");
  throw ToolError(path + ": its subfiles hold no spectrum (an item of real values over one axis)");
}

// The subfiles' own point counts: a single integer item "Points".
std::optional<Item> pointCountItem(const std::vector<Item>& items) {
  for (const Item& item : items) {
    // Requiring exactly one value lets containerSeries take front() as the count.
    if (item.name == "Points" && item.nbrDim == 1 && item.axes[0].type == TYPE_INT &&
        item.axes[0].nPts == 1)
      return item;
  }
  return std::nullopt;
}

SeriesSet containerSeries(Context& context, const std::string& path,
                          const std::vector<int>& selection, const std::string& itemName,
                          int defaultLimit) {
  Container container = Container::open(context, path);
  SeriesSet set;
  set.available = container.subfileCount();
  const std::vector<int> indices = chosen(path, selection, set.available, defaultLimit, "subfile");
  DataBlock* block = container.subfileBlock();
  // Copied, since the list seriesItem points into may last only for this statement.
  const Item item = seriesItem(path, itemsOf(block), itemName);
  set.xTitle = axisTitle(item.axes[1]);
  set.yTitle = item.axes[0].name.empty() ? item.name : axisTitle(item.axes[0]);
  // Spectra of differing lengths are stored at the greatest, each with its own count.
  const std::optional<Item> points = pointCountItem(itemsOf(block));
  Progress progress(context, "reading", static_cast<int64_t>(indices.size()), "subfiles");
  for (int index : indices) {
    Series series;
    // Must come before the realValues and axisValues calls below, which read this subfile's values
    // through `block`.
    const double t = container.readSubfile(index);
    series.label = "subfile " + std::to_string(index) + " (t = " + text::number(t) + ")";
    series.y = realValues(block, item);
    if (points) {
      const std::vector<double> count = realValues(block, *points);
      // With 100 stored values, a count of 60 keeps the first 60; a negative count, or one of 100
      // or more, leaves all 100.
      if (count.front() >= 0 && count.front() < static_cast<double>(series.y.size()))
        series.y.resize(static_cast<size_t>(count.front()));
    }
    // Built after the cut, so that x gets as many points as y.
    series.x = axisValues(block, item, 1, 0, static_cast<int>(series.y.size()));
    series.singlePrecision = item.axes[0].type == TYPE_FLOAT;
    set.series.push_back(std::move(series));
    progress.set(static_cast<int64_t>(set.series.size()));
  }
  return set;
}

SeriesSet spcSeries(Context& context, const std::string& path, const std::vector<int>& selection,
                    int defaultLimit) {
  PellixSpcFile document(context.component(), path);
  SeriesSet set;
  set.available = document.spectrumCount();
  const std::vector<int> indices = chosen(path, selection, set.available, defaultLimit, "spectrum");
  set.xTitle = document.xAxisTitle();
  set.yTitle = yAxisTitleOf(document);
  for (int index : indices) {
    Series series;
    series.label = set.available == 1 ? text::fileName(path)
                                      : "spectrum " + std::to_string(index) +
                                            " (z = " + text::number(document.z(index)) + ")";
    document.spectrum(index, series.x, series.y);
    set.series.push_back(std::move(series));
  }
  return set;
}

}  // namespace

FileKind kindOf(const std::string& path) {
  requireInputFile(path);
  if (hasContainerSignature(path)) return FileKind::kContainer;
  // A new container holds no header until its first close: its journal tells it.
  const JournalSummary journal = readJournal(path);
  // Tested before the name, so an unclosed container is recognised even if it is named like an SPC
  // file.
  if (journal.state == JournalSummary::State::kPending || journal.refused())
    return FileKind::kContainer;
  if (namedSpc(path)) {
    requireSpcLike(path);
    return FileKind::kSpc;
  }
  throw ToolError(path + ": neither a container nor an SPC file");
}

SeriesSet loadSeries(Context& context, const std::string& path, const std::vector<int>& selection,
                     const std::string& item, int defaultLimit) {
  if (kindOf(path) == FileKind::kContainer)
    return containerSeries(context, path, selection, item, defaultLimit);
  // Refused rather than ignored, so the caller learns that the option had no effect.
  if (!item.empty()) throw ToolError(path + ": --item applies to containers only");
  return spcSeries(context, path, selection, defaultLimit);
}

}  // namespace orvtool
