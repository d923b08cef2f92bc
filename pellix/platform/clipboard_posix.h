#pragma once
// The process's own clipboard on Linux, which has none that a library could use without a
// display: plain 8-bit text, open to one thread at a time, with the behaviour of the Windows
// calls of the same names. The module exports the four client calls, so that a Linux client
// (and the tests) can take back what CopyToClipboard put there.
#include <cstdint>
#include <string>

extern "C" {

// Opens the clipboard for the calling thread; nonzero on success, 0 while another thread
// holds it open. `owner` is not used (Windows' owner window).
[[gnu::visibility("default")]] int32_t OpenClipboard(void* owner);
// Closes the clipboard that the calling thread holds open; 0 when it holds it not.
[[gnu::visibility("default")]] int32_t CloseClipboard();
// Removes the text; the calling thread must hold the clipboard open.
[[gnu::visibility("default")]] int32_t EmptyClipboard();
// The text as NUL-terminated 8-bit text owned by the clipboard, valid until it changes or is
// closed, for `format` CF_TEXT (1); null when there is none, or the calling thread does not
// hold the clipboard open. (On Windows the handle is locked with GlobalLock instead.)
[[gnu::visibility("default")]] void* GetClipboardData(uint32_t format);

}  // extern "C"

namespace pellix::platform::linux_clipboard {

inline constexpr uint32_t kTextFormat = 1;  // CF_TEXT

// Replaces the text; the calling thread must hold the clipboard open. False when it does not.
bool setText(std::string text);

}  // namespace pellix::platform::linux_clipboard
