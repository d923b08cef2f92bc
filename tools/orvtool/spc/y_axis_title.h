#pragma once
// The Y axis title the tool gives an SPC file.
#include <string>

#include "spc/pellix_spc_file.h"

namespace orvtool {

// The component's title, unless it is the generic one it gives the codes its table of labels
// lacks; then the name the SPC format gives that code (128 is transmission), where it has one.
std::string yAxisTitleOf(PellixSpcFile& document);

}  // namespace orvtool
