/*
 * Converts between the tool's UTF-8 strings and UTF-16 or paths by forwarding or re-viewing the
 * bytes, and formats and compares short texts.
 */
#include "text/unicode.h"

#include <cstdio>

#include "unicode/utf.h"

namespace orvtool::text {

std::u16string utf8ToUtf16(std::string_view text) { return unicode::utf8ToUtf16(text); }

std::string utf16ToUtf8(std::u16string_view text) { return unicode::utf16ToUtf8(text); }

std::u16string fileNameToUtf16(std::string_view name) { return unicode::fileNameToUtf16(name); }

std::filesystem::path filePath(std::string_view name) {
  // As char8_t the bytes are read as UTF-8; plain char would mean the native narrow encoding, on
  // Windows a code page.
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string fileName(const std::string& name) { return pathText(filePath(name).filename()); }

std::string hresultText(int32_t result) {
  char text[16];
  // The cast keeps the bits: -2147352567 gives "0x80020009", ten characters plus the terminator.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  // A longer suffix would wrap the unsigned subtraction below, and substr would throw.
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    // Bytes of non-ASCII characters pass unchanged, so they must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(tail[i]) != lower(suffix[i])) return false;
  }
  return true;
}

}  // namespace orvtool::text
