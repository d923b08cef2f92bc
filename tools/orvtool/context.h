#pragma once
// What every command works with: the two output streams, whether a progress bar may be
// drawn, and the spectrum component, loaded the first time an SPC file is touched.
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace orvtool {

class Context {
 public:
  Context(std::ostream& output, std::ostream& errors, bool drawProgress)
      : out(output), err(errors), progressBars(drawProgress) {}

  platform::Component& component() {
    if (!component_) component_ = std::make_unique<platform::Component>();
    return *component_;
  }

  std::ostream& out;
  std::ostream& err;
  const bool progressBars;

 private:
  std::unique_ptr<platform::Component> component_;
};

// A progress bar on the error stream for work that has taken more than a second, when the
// stream is a terminal; it is wiped when the work ends.
class Progress {
 public:
  Progress(Context& context, std::string label, int64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void set(int64_t done);

 private:
  Context& context_;
  std::string label_;
  int64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_{};
  bool drawn_ = false;
};

}  // namespace orvtool
