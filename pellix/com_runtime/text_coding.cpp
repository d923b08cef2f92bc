#include "com_runtime/text_coding.h"

#include <array>
#include <cstdint>

#include "unicode/utf.h"

namespace pellix::text {

namespace {

// Characters of the bytes 0x80 to 0x9F; the other bytes are their own code points.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string fromWindows1252(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (const char byte : text) {
    const auto b = static_cast<uint8_t>(byte);
    result += (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
  }
  return result;
}

std::string toWindows1252(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char16_t c : text) {
    // These code points equal their 1252 bytes. The range between them has to go through the
    // table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      result += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    // The index found gives the byte: U+20AC is entry 0 and becomes 0x80. U+0080 is not in the
    // table and stays '?'.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
      if (kHighControls[i] == c) mapped = static_cast<char>(0x80 + i);
    }
    result += mapped;
  }
  return result;
}

std::u16string fromUtf8(std::string_view text) { return unicode::utf8ToUtf16(text); }

std::string toUtf8(std::u16string_view text) { return unicode::utf16ToUtf8(text); }

std::u16string fromFileName(std::string_view name) { return unicode::fileNameToUtf16(name); }

std::optional<std::string> toFileName(std::u16string_view text) {
  return unicode::fileNameFromUtf16(text);
}

}  // namespace pellix::text
