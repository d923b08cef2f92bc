#pragma once

#include <memory>

#include "data/data_descriptor.h"

namespace orv::test {

// A descriptor of one axis: `type` with axisNPts[0] = nPts.
inline std::unique_ptr<DataDescriptor> item(const char* name, int32_t type, int32_t nPts = 1) {
  auto d = std::make_unique<DataDescriptor>(WideString::fromCString(name), 1);
  d->setAxisType(0, type);
  if (nPts > 0) d->setAxisNPts(0, nPts);
  return d;
}

}  // namespace orv::test
