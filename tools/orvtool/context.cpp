/*
 * Draws one progress line on the error stream and wipes it. set() rewrites the line in place after
 * a carriage return, once its checks let the call through, and the destructor blanks it. Both rely
 * on drawnWidth_, where zero means nothing was drawn, so there is nothing to wipe.
 */
#include "context.h"

#include <algorithm>

#include "text/progress_line.h"

namespace orvtool {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kUnknownColumns = 80;

}  // namespace

Progress::Progress(Context& context, std::string label, int64_t total, std::string unit)
    : context_(context),
      label_(std::move(label)),
      total_(total),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (drawnWidth_ > 0) context_.err << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
}

void Progress::set(int64_t done) {
  if (!context_.progress.draw || total_ <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < context_.progress.delay) return;
  // A call with done at total skips this limit, so the bar can end on its full count.
  if (drawnWidth_ > 0 && now - lastDrawn_ < kRedraw && done < total_) return;
  lastDrawn_ = now;
  const int columns = context_.progress.columns > 0 ? context_.progress.columns : kUnknownColumns;
  const std::string line = text::progressLine(
      {label_, done, total_, unit_, std::chrono::duration<double>(now - start_).count()}, columns);
  // Padded over what the last line drew, which may have been longer.
  const size_t pad = drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0;
  context_.err << '\r' << line << std::string(pad, ' ') << std::flush;
  // Keeps the widest line: 50 after 60 pads by 10 and leaves 60 to wipe.
  drawnWidth_ = std::max(drawnWidth_, line.size());
}

}  // namespace orvtool
