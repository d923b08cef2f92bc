/*
 * Splits an axis title into name and unit, and looks the normalised unit up in a short list unless
 * the name rules it out.
 */
#include "output/axis_direction.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orvtool {

namespace {

// Entries must be lower case, because the unit is lowered before the comparison.
constexpr std::string_view kHighToLowUnits[] = {"cm-1", "cm^-1", "1/cm", "cm\u207B\u00B9", "ppm"};

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of spaces alone ends here; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool readsHighToLow(const std::string& axisTitle) {
  // "Wavenumber / 1/cm" gives the unit "1/cm", whose own slash has no spaces around it.
  const size_t slash = axisTitle.rfind(" / ");
  if (slash == std::string::npos) return false;
  const std::string name = lower(axisTitle.substr(0, slash));
  const std::string unit = lower(trimmed(std::string_view(axisTitle).substr(slash + 3)));
  if (name.find("raman") != std::string::npos) return false;
  return std::find(std::begin(kHighToLowUnits), std::end(kHighToLowUnits), unit) !=
         std::end(kHighToLowUnits);
}

}  // namespace orvtool
