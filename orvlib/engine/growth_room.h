#pragma once

#include <algorithm>
#include <cstdint>

#include "base/exceptions.h"
#include "platform/platform.h"

namespace orv {

// Room held on the disk for a container to grow into, so that a full disk fails the write
// that would not fit rather than the close that follows.
class GrowthRoom {
 public:
  // The file already takes `length` bytes.
  void reset(int64_t length) { held_ = length; }

  // Holds room for `needed` bytes in all: ahead by at least a step and a quarter of what is
  // there, or just `needed` when the disk has no more.
  void holdFor(platform::File& file, int64_t needed) {
    if (needed <= held_) return;
    const int64_t wanted = std::max(needed, held_ + std::max(kStep, held_ / 4));
    try {
      file.reserve(wanted);
    } catch (const IOException&) {
      file.reserve(needed);
      held_ = needed;
      return;
    }
    held_ = wanted;
  }

  // Room for exactly `needed` bytes, as a close asks before it writes.
  void holdExactly(platform::File& file, int64_t needed) {
    if (needed <= held_) return;
    file.reserve(needed);
    held_ = needed;
  }

 private:
  static constexpr int64_t kStep = int64_t{1} << 20;
  int64_t held_ = 0;
};

}  // namespace orv
