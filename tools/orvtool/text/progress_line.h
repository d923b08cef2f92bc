#pragma once
// The line a progress bar draws: what is being done, a bar, how far it is, how fast it goes
// and how long it will still take.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvtool::text {

struct ProgressState {
  std::string_view label;  // "importing"
  int64_t done = 0;
  int64_t total = 0;
  std::string_view unit;  // what is counted: "files"
  double seconds = 0;     // since the work began
};

// "importing [########--------] 1200/3240 files  571 files/s  0:04 left", fitted to a
// terminal `columns` wide: it stays off the last column, where a terminal would wrap the
// line; a narrow terminal gets a shorter bar, or none.
std::string progressLine(const ProgressState& state, int columns);

}  // namespace orvtool::text
