/*
 * Builds the progress text from a snapshot of the work and the terminal's width, keeping no state
 * between calls. The counts are brought into range first, rate and remaining time follow from
 * them, and the bar gets whatever room label and figures leave.
 */
#include "text/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvtool::text {

namespace {

constexpr int kLongestBar = 40;
constexpr int kShortestBar = 10;
// Work that has taken less than this is timed as if it had taken this long.
constexpr double kShortestTime = 1e-3;

std::string rateText(double perSecond) {
  char text[32];
  std::snprintf(text, sizeof text, perSecond < 10 ? "%.1f" : "%.0f", perSecond);
  return text;
}

// "0:07", "12:30", "2:05:00".
std::string durationText(double seconds) {
  // Rounded up, so "0:00" appears only when nothing is left: 3.57 s gives "0:04". The cap keeps
  // the conversion to an integer in range.
  const auto whole = static_cast<int64_t>(std::min(std::ceil(seconds), 1e12));
  const int64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(rest));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(rest));
  }
  return text;
}

}  // namespace

std::string progressLine(const ProgressState& state, int columns) {
  // A total of 0 counts as 1, so the division for the bar is defined.
  const int64_t total = std::max<int64_t>(state.total, 1);
  const int64_t done = std::clamp<int64_t>(state.done, 0, total);
  const std::string unit = state.unit.empty() ? std::string() : " " + std::string(state.unit);
  const double perSecond = static_cast<double>(done) / std::max(state.seconds, kShortestTime);
  std::string tail = " " + std::to_string(done) + "/" + std::to_string(total) + unit + "  " +
                     rateText(perSecond) + unit + "/s  ";
  // With nothing done the rate is 0 and no time can be derived from it.
  tail +=
      done == 0 ? std::string("?") : durationText(static_cast<double>(total - done) / perSecond);
  tail += " left";

  const auto width = static_cast<size_t>(std::max(columns, 2) - 1);
  const std::string label(state.label);
  std::string line = label;
  const size_t fixed = label.size() + 3 + tail.size();  // " [" and "]" around the bar
  // Below 10 cells the bar is dropped whole, brackets included.
  if (fixed + kShortestBar <= width) {
    const size_t bar = std::min<size_t>(width - fixed, kLongestBar);
    // Rounds down: 1200 of 3240 in 40 cells is 14.8, drawn as 14.
    const auto filled = static_cast<size_t>(static_cast<double>(bar) * static_cast<double>(done) /
                                            static_cast<double>(total));
    line += " [" + std::string(filled, '#') + std::string(bar - filled, '-') + "]";
  }
  line += tail;
  // Cuts from the end, so the label survives longest.
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace orvtool::text
