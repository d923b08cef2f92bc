#pragma once
// import with a given number of threads reading the files; the command takes as many as the
// machine has processors, up to 8. The container and the messages do not depend on it.
#include <string>
#include <vector>

#include "context.h"
#include "spc/series_tvalues.h"

namespace orvtool {

int importWithReaders(Context& context, const std::string& output,
                      const std::vector<std::string>& inputs, TValueSource tValues, int readers);

}  // namespace orvtool
