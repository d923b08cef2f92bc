#include "access/axis_titles.h"

#include "platform/platform.h"

namespace pellix {

namespace {

constexpr uint32_t kLastXLabel = 30;
constexpr uint32_t kFirstYLabel = 31;
constexpr uint32_t kLastYLabel = 54;

// Only the labels of the axis are looked up: a code must not reach the other axis' labels
// or the module name (id 100).
std::string label(uint32_t id, uint32_t first, uint32_t last, const char* fallback) {
  if (id >= first && id <= last) {
    if (std::optional<std::string> text = platform::loadString(id)) return *text;
  }
  return fallback;
}

}  // namespace

std::string xAxisTitle(uint8_t fxtype) {
  return label(fxtype, 0, kLastXLabel, "X Axis / Arbitrary Units");
}

std::string yAxisTitle(uint8_t fytype) {
  return label(kFirstYLabel + fytype, kFirstYLabel, kLastYLabel, "Y Axis / Arbitrary Units");
}

}  // namespace pellix
