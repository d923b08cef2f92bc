/*
 * Answers the tests' questions about the system; the code page check converts a name there and
 * back.
 */
#include <windows.h>

#include "support/system.h"

namespace orvtool::test {

namespace {

std::wstring wide(UINT codePage, const std::string& text) {
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
  return result;
}

}  // namespace

bool makeFifo(const std::string&) { return false; }

std::string deviceName() { return "NUL"; }

// A character the ANSI code page lacks is replaced on the way out, so the comparison fails: a
// Cyrillic letter under code page 1252 comes back as a question mark.
bool ansiCodePageHolds(const std::string& name) {
  const std::wstring given = wide(CP_UTF8, name);
  const int size = static_cast<int>(given.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, given.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_ACP, 0, given.data(), size, ansi.data(), length, nullptr, nullptr);
  return wide(CP_ACP, ansi) == given;
}

}  // namespace orvtool::test
