/*
 * Works out one t value for each spectrum of a series, with a text saying what the values mean.
 * seriesTValues gathers the Z values and the acquisition times in one pass each, noting the first
 * file that lacks either instead of throwing. Only then is the source settled, and a noted lack
 * becomes an error only if that source was asked for. The functions need at least one file and one
 * spectrum, as they take the front, minimum and maximum without a test for empty lists.
 */
#include "spc/series_tvalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "error.h"
#include "text/numbers.h"

namespace orvtool {

namespace {

// The double a stored float means: 0.35f as 0.35, so that a search by the Z as written
// finds it.
double decimalValue(float z) {
  // Widening 0.35f directly would give about 0.34999999; going through its text gives 0.35.
  const std::string text = text::number(z);
  // from_chars leaves this value alone when it cannot parse the text, so the widened float remains
  // as the fallback.
  double value = z;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string range(const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::string text = "(";
  text.append(text::number(*low)).append(" .. ").append(text::number(*high)).append(")");
  return text;
}

// No neighbouring pair differs. A single value counts as equal too, so one lone spectrum ends up
// with the running index by default.
bool allEqual(const std::vector<double>& values) {
  return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The Z unit the files share, empty when they name none or differ.
std::string zUnit(const std::vector<SeriesFile>& files) {
  // Files with the same code give that code's text, which is itself empty for a code spcUnitText
  // does not know.
  const uint8_t code = files.front().layout.header.fztype;
  for (const SeriesFile& f : files) {
    if (f.layout.header.fztype != code) return {};
  }
  return spcUnitText(code);
}

}  // namespace

SeriesTValues seriesTValues(const std::vector<SeriesFile>& files, TValueSource requested) {
  // Z: every spectrum's, when all are finite numbers.
  std::vector<double> z;
  std::string zLack;
  for (const SeriesFile& f : files) {
    for (size_t s = 0; s < f.layout.spectra.size(); ++s) {
      const float value = f.layout.spectra[s].z;
      if (!std::isfinite(value) && zLack.empty()) {
        zLack = f.path + ": spectrum " + std::to_string(s) + " has a Z that is not a number (" +
                text::number(value) + ")";
      }
      // Pushed even when not finite, so that z keeps one entry per spectrum; the running index
      // counts by its size.
      z.push_back(decimalValue(value));
    }
  }
  // Acquisition times: every file's, when each has a date.
  std::vector<int64_t> acquired;
  std::string timeLack;
  for (const SeriesFile& f : files) {
    const std::optional<int64_t> seconds = acquisitionSeconds(f.layout.header.fdate);
    if (!seconds && timeLack.empty()) {
      char packed[16];
      std::snprintf(packed, sizeof packed, "0x%08X", static_cast<unsigned>(f.layout.header.fdate));
      timeLack = f.path + ": its header holds no acquisition date and time (fdate " +
                 std::string(packed) + ")";
    }
    // The 0 only keeps acquired in step with files. Times built from it are not used, since
    // timeLack is then set.
    acquired.push_back(seconds.value_or(0));
  }
  std::vector<double> times;
  const int64_t earliest = *std::min_element(acquired.begin(), acquired.end());
  for (size_t k = 0; k < files.size(); ++k) {
    // A file has one time for all its spectra: two files of two spectra taken five minutes apart
    // give 0, 0, 300, 300.
    for (size_t s = 0; s < files[k].layout.spectra.size(); ++s)
      times.push_back(static_cast<double>(acquired[k] - earliest));
  }

  TValueSource source = requested;
  if (source == TValueSource::kChosen) {
    // The lack is tested before the values are compared, so NaN and placeholder times never decide
    // the choice.
    source = zLack.empty() && !allEqual(z)          ? TValueSource::kZ
             : timeLack.empty() && !allEqual(times) ? TValueSource::kTime
                                                    : TValueSource::kIndex;
  }
  SeriesTValues result;
  result.source = source;
  switch (source) {
    case TValueSource::kZ: {
      // Reached with a lack only when Z was requested; the default choice has already passed over
      // it.
      if (!zLack.empty()) throw ToolError("--tvalue z: " + zLack);
      const std::string unit = zUnit(files);
      result.values = std::move(z);
      result.meaning = unit.empty() ? "Z" : "Z / " + unit;
      result.summary = result.meaning + " " + range(result.values);
      break;
    }
    case TValueSource::kTime: {
      if (!timeLack.empty()) throw ToolError("--tvalue time: " + timeLack);
      result.values = std::move(times);
      result.meaning = "acquisition time / s from " + acquisitionText(earliest);
      result.summary = "acquisition time, seconds from " + acquisitionText(earliest) + " " +
                       range(result.values);
      break;
    }
    default:
      for (size_t k = 0; k < z.size(); ++k) result.values.push_back(static_cast<double>(k));
      result.meaning = "running index";
      result.summary = "running index " + range(result.values);
      break;
  }
  return result;
}

}  // namespace orvtool
