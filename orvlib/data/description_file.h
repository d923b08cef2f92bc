#pragma once

#include <memory>

#include "data/data_directory.h"

namespace orv {

// Builds a directory from a description file: comment lines (# or /), CR LF blank lines,
// and per descriptor a header line
//   DataDescriptor "name" nbrDim sizePrefixed
// followed by one line per axis
//   "axis name" "units" TYPE_NAME nPts minValue maxValue
// Failures: OrvException "Factory input file name" (cannot open), "Error at line N",
// IllegalArgumentException "nbrDim" / "name". A descriptor cut short at the end is dropped.
std::unique_ptr<DataDirectory> readDescriptionFile(const char* fileName);

}  // namespace orv
