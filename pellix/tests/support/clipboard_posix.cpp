/*
 * Reads, empties and holds the module's clipboard, closing it after each successful open so that
 * later calls can open it. ClipboardHolder does its work on a second thread. Its constructor
 * returns once that thread has tried to open the clipboard, and its destructor asks for release
 * and joins.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pellix/entry_points.h"
#include "support/clipboard.h"

namespace pellix::test {

std::optional<std::string> clipboardText() {
  if (OpenClipboard(nullptr) == 0) return std::nullopt;
  std::optional<std::string> text;
  if (const void* data = GetClipboardData(CF_TEXT)) {
    text = std::string(static_cast<const char*>(data));
  }
  CloseClipboard();
  return text;
}

void emptyClipboard() {
  if (OpenClipboard(nullptr) == 0) return;
  EmptyClipboard();
  CloseClipboard();
}

struct ClipboardHolder::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  bool holds = false;
  bool release = false;
  std::thread thread;
};

ClipboardHolder::ClipboardHolder() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.thread = std::thread([&s] {
    std::unique_lock lock(s.mutex);
    s.holds = OpenClipboard(nullptr) != 0;
    s.opened = true;
    s.changed.notify_all();
    s.changed.wait(lock, [&s] { return s.release; });
    if (s.holds) CloseClipboard();
  });
  // The flag is tested before waiting, so a thread that has already finished its attempt is not
  // missed.
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&s] { return s.opened; });
}

ClipboardHolder::~ClipboardHolder() {
  {
    std::lock_guard lock(state_->mutex);
    state_->release = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

bool ClipboardHolder::holds() const { return state_->holds; }

}  // namespace pellix::test
