#pragma once

#include <cfloat>
#include <cstdint>

#include "base/exceptions.h"

// The one frame every exported function goes through: the operation runs inside `guarded`,
// which turns any failure (the library's exceptions, an exhausted heap, anything else) into
// the function's failure value. Text arguments are converted inside the operation, so a
// null text fails the same way.
namespace orv::api {

inline constexpr int kStatusFailure = -1;
inline constexpr int kTextFailure = 0;
inline constexpr double kDoubleFailure = -DBL_MAX;

// The failure value of handle results: the all-ones pointer.
template <typename Pointer>
Pointer* allOnes() {
  return reinterpret_cast<Pointer*>(~static_cast<uintptr_t>(0));
}

template <typename Result, typename Operation>
Result guarded(Result failure, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return failure;
  }
}

// Public handles are the internal objects seen through opaque types.
template <typename Internal, typename Handle>
Internal& resolve(Handle* handle) {
  if (handle == nullptr) throw NullPointerException("handle");
  return *reinterpret_cast<Internal*>(handle);
}

template <typename Handle, typename Internal>
Handle* toHandle(Internal* object) {
  return reinterpret_cast<Handle*>(object);
}

}  // namespace orv::api
