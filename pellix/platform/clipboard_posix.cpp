/*
 * Keeps one optional text for the process behind a mutex and gives it to one thread at a time. A
 * thread opens the clipboard, then empties, sets or reads it, and closes it; from a thread that
 * does not hold it, these calls fail and change nothing. The text stays after closing, so another
 * thread can open and read it.
 */
#include "platform/clipboard_posix.h"

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

struct Clipboard {
  std::mutex mutex;
  std::optional<std::thread::id> holder;  // the thread that holds it open
  std::optional<std::string> text;

  bool heldByCaller() const { return holder == std::this_thread::get_id(); }
};

Clipboard& clipboard() {
  static Clipboard instance;
  return instance;
}

}  // namespace

namespace pellix::platform::linux_clipboard {

bool setText(std::string text) {
  Clipboard& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!c.heldByCaller()) return false;
  c.text = std::move(text);
  return true;
}

}  // namespace pellix::platform::linux_clipboard

extern "C" {

int32_t OpenClipboard(void*) {
  Clipboard& c = clipboard();
  std::lock_guard lock(c.mutex);
  // The holder may open again, but opens are not counted: one close releases it.
  if (c.holder && !c.heldByCaller()) return 0;
  c.holder = std::this_thread::get_id();
  return 1;
}

int32_t CloseClipboard() {
  Clipboard& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!c.heldByCaller()) return 0;
  c.holder.reset();
  return 1;
}

int32_t EmptyClipboard() {
  Clipboard& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!c.heldByCaller()) return 0;
  c.text.reset();
  return 1;
}

void* GetClipboardData(uint32_t format) {
  Clipboard& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!c.heldByCaller() || format != CF_TEXT || !c.text) return nullptr;
  // Points into the stored text, so it dangles once the text is replaced or emptied.
  return c.text->data();
}

}  // extern "C"
