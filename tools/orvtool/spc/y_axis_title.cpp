#include "spc/y_axis_title.h"

namespace orvtool {

namespace {

constexpr const char* kGenericTitle = "Y Axis / Arbitrary Units";

// The Y types from 128 on, which the component's table of labels stops short of.
constexpr const char* kTypesFrom128[] = {"Transmission", "Reflectance",
                                         "Arbitrary or Single Beam (valley peaks)", "Emission"};

}  // namespace

std::string yAxisTitleOf(PellixSpcFile& document) {
  std::string title = document.yAxisTitle();
  const int code = document.header().fytype;
  if (title == kGenericTitle && code >= 128 &&
      code < 128 + static_cast<int>(std::size(kTypesFrom128)))
    return kTypesFrom128[code - 128];
  return title;
}

}  // namespace orvtool
