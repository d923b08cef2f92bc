#include "context.h"

namespace orvtool {

namespace {

constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(Context& context, std::string label, int64_t total)
    : context_(context),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (drawn_)
    context_.err << '\r' << std::string(label_.size() + kBarWidth + 16, ' ') << '\r' << std::flush;
}

void Progress::set(int64_t done) {
  if (!context_.progressBars || total_ <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuiet || (drawn_ && now - lastDrawn_ < kRedraw && done < total_)) return;
  lastDrawn_ = now;
  drawn_ = true;
  const int64_t filled = done * kBarWidth / total_;
  context_.err << '\r' << label_ << " [" << std::string(static_cast<size_t>(filled), '#')
               << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] "
               << done * 100 / total_ << "% " << std::flush;
}

}  // namespace orvtool
