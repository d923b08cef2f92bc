/*
 * Converts 8-bit text to UTF-16 and back, as Windows-1252 or as UTF-8. No conversion reports an
 * error: what cannot be represented becomes '?' in Windows-1252, and ill-formed input becomes
 * U+FFFD in the Unicode directions. The UTF-8 functions go through single code points, while the
 * Windows-1252 ones map unit by unit and share one table.
 */
#include "com/text_coding.h"

#include <array>
#include <cstdint>

namespace pellix::text {

namespace {

// Characters of the bytes 0x80 to 0x9F; the other bytes are their own code points.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600 here: its upper bits 0x3D give D83D and its lower ten bits 0x200 give
    // DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: four bits in the lead byte, then six in each continuation byte.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character from the UTF-8 bytes at `text[i]`, advancing i past what it used.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  // Lead bytes C0, C1 and F5 to FF never start a well-formed sequence.
  int continuation = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
  } else {
    return kReplacement;
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};  // below these: overlong
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes.
  char32_t c = lead & (0x3F >> continuation);
  for (int k = 0; k < continuation; ++k) {
    // The offending byte is not consumed, so it starts the next character: E2 41 gives U+FFFD and
    // then 'A'.
    if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so the three bytes give one replacement.
  if (c < kSmallest[continuation] || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) return kReplacement;
  return c;
}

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
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      result += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
      if (kHighControls[i] == c) mapped = static_cast<char>(0x80 + i);
    }
    result += mapped;
  }
  return result;
}

std::u16string fromUtf8(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  // decodeUtf8 uses at least one byte per call, so the loop ends on malformed input too.
  for (std::size_t i = 0; i < text.size();) appendUtf16(result, decodeUtf8(text, i));
  return result;
}

std::string toUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the increment skips the low half,
      // which would otherwise be read as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      c = kReplacement;
    }
    appendUtf8(result, c);
  }
  return result;
}

}  // namespace pellix::text
