#pragma once
// The clipboard as another program sees it: on Windows the system's, on Linux the module's
// own (pellix/entry_points.h).
#include <memory>
#include <optional>
#include <string>

namespace pellix::test {

// The clipboard's plain text (CF_TEXT) without its NUL; nullopt when it holds none.
std::optional<std::string> clipboardText();
// Leaves the clipboard without text.
void emptyClipboard();

// Holds the clipboard open from another thread (on Windows for a window of its own) while
// it lives, as another program would.
class ClipboardHolder {
 public:
  ClipboardHolder();
  ~ClipboardHolder();
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;

  bool holds() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pellix::test
