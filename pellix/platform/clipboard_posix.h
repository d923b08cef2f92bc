#pragma once
// The process's own clipboard on Linux, which has none that a library could use without a
// display. The module exports the four client calls (pellix/entry_points.h), so that a Linux
// client (and the tests) can take back what CopyToClipboard put there.
#include <string>

#include "pellix/entry_points.h"

namespace pellix::platform::linux_clipboard {

// Replaces the text; the calling thread must hold the clipboard open. False when it does not.
bool setText(std::string text);

}  // namespace pellix::platform::linux_clipboard
