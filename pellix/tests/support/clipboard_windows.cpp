/*
 * Reads, empties and holds the system clipboard, closing it after each successful open.
 * ClipboardHolder runs a thread that opens the clipboard and signals `opened`, then waits for
 * `release`. The constructor waits for the first event, so `holds` is settled when it returns, and
 * the destructor sets the second.
 */
#include <windows.h>

#include "support/clipboard.h"

namespace pellix::test {

std::optional<std::string> clipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const auto* locked = static_cast<const char*>(GlobalLock(data))) {
      text = std::string(locked);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void emptyClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

struct ClipboardHolder::State {
  // Both events are manual-reset and stay set, so a wait that starts after the signal still
  // returns.
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  bool holds = false;

  // A clipboard opened with no window counts as open for every thread, so the holder opens
  // it for a message-only window of its own.
  static DWORD WINAPI run(void* parameter) {
    auto* s = static_cast<State*>(parameter);
    HWND window =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    s->holds = window != nullptr && OpenClipboard(window);
    SetEvent(s->opened);
    WaitForSingleObject(s->release, INFINITE);
    if (s->holds) CloseClipboard();
    // Windows lets only the thread that created a window destroy it, so the cleanup is done here
    // and not in the destructor.
    if (window != nullptr) DestroyWindow(window);
    return 0;
  }
};

ClipboardHolder::ClipboardHolder() : state_(std::make_unique<State>()) {
  state_->thread = CreateThread(nullptr, 0, &State::run, state_.get(), 0, nullptr);
  if (state_->thread != nullptr) WaitForSingleObject(state_->opened, INFINITE);
}

ClipboardHolder::~ClipboardHolder() {
  SetEvent(state_->release);
  if (state_->thread != nullptr) {
    WaitForSingleObject(state_->thread, INFINITE);
    CloseHandle(state_->thread);
  }
  CloseHandle(state_->opened);
  CloseHandle(state_->release);
}

bool ClipboardHolder::holds() const { return state_->holds; }

}  // namespace pellix::test
