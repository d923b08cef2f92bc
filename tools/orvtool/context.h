#pragma once
// What every command works with: the two output streams, how progress is shown, and the
// spectrum component, loaded the first time an SPC file is touched.
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace orvtool {

// How progress bars are drawn on the error stream.
struct ProgressSettings {
  bool draw = false;  // the error stream is a terminal
  // Work that ends sooner than this shows no bar.
  std::chrono::milliseconds delay = std::chrono::seconds(1);
  int columns = 0;  // the terminal's width; 0 when unknown
};

class Context {
 public:
  Context(std::ostream& output, std::ostream& errors, bool drawProgress)
      : Context(output, errors, ProgressSettings{drawProgress}) {}
  // `outputTerminal`: the output stream is the terminal too, where the lines a command
  // prints as it goes would run into a bar.
  Context(std::ostream& output, std::ostream& errors, ProgressSettings settings,
          bool outputTerminal = false)
      : out(output), err(errors), progress(settings), outputIsTerminal(outputTerminal) {}
  // The same tool and component, its results going to `output` (a file a command writes),
  // with bars when `drawProgress` and the parent draws them.
  Context(Context& parent, std::ostream& output, bool drawProgress)
      : out(output),
        err(parent.err),
        progress{parent.progress.draw && drawProgress, parent.progress.delay,
                 parent.progress.columns},
        outputIsTerminal(false),
        parent_(&parent) {}

  platform::Component& component() {
    if (parent_ != nullptr) return parent_->component();
    if (!component_) component_ = std::make_unique<platform::Component>();
    return *component_;
  }

  std::ostream& out;
  std::ostream& err;
  const ProgressSettings progress;
  const bool outputIsTerminal;

 private:
  Context* parent_ = nullptr;
  std::unique_ptr<platform::Component> component_;
};

// A progress bar on the error stream for work that has taken longer than the context's delay,
// when the stream is a terminal: the label, how many of `total` are done, the rate in
// `unit` per second and the time left. Redrawn at most ten times a second; wiped when the
// work ends.
class Progress {
 public:
  Progress(Context& context, std::string label, int64_t total, std::string unit = "items");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void set(int64_t done);

 private:
  Context& context_;
  std::string label_;
  int64_t total_;
  std::string unit_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_{};
  size_t drawnWidth_ = 0;  // of the line on the terminal; 0 before the first
};

}  // namespace orvtool
