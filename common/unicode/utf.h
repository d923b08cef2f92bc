#pragma once
// UTF-8 and UTF-16, both ways, for the parts of the project that convert text (the Linux
// stand-in for the Windows text functions, the command-line tool). Malformed UTF-8 and
// unpaired surrogates become U+FFFD; file names keep every byte (fileNameToUtf16).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

inline bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One character from the UTF-8 bytes at `text[i]`, advancing i past what it used.
inline char32_t decodeUtf8(std::string_view text, std::size_t& i) {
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
  char32_t c = lead & (0x3F >> continuation);
  for (int k = 0; k < continuation; ++k) {
    if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  }
  if (c < kSmallest[continuation] || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c))
    return kReplacement;
  return c;
}

inline void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

// How many characters at the start of `text` are ASCII. Eight are tested at a time, a loop
// compilers turn into vector instructions.
template <typename Char>
std::size_t asciiPrefix(std::basic_string_view<Char> text) {
  using Unit = std::make_unsigned_t<Char>;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    unsigned bits = 0;
    for (std::size_t k = 0; k < 8; ++k) bits |= static_cast<Unit>(text[i + k]);
    if (bits >= 0x80) break;
  }
  while (i < text.size() && static_cast<Unit>(text[i]) < 0x80) ++i;
  return i;
}

// ASCII characters copied as the other width's units.
template <typename To, typename From>
void appendAscii(std::basic_string<To>& out, std::basic_string_view<From> ascii) {
  const std::size_t at = out.size();
  out.resize(at + ascii.size());
  To* target = out.data() + at;
  for (std::size_t k = 0; k < ascii.size(); ++k) target[k] = static_cast<To>(ascii[k]);
}

inline std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t run = asciiPrefix(text.substr(i));
    appendAscii(result, text.substr(i, run));
    i += run;
    if (i < text.size()) appendUtf16(result, decodeUtf8(text, i));
  }
  return result;
}

inline std::string utf16ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t run = asciiPrefix(text.substr(i));
    appendAscii(result, text.substr(i, run));
    i += run;
    if (i == text.size()) break;
    char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      c = kReplacement;
    }
    appendUtf8(result, c);
  }
  return result;
}

// File names, which on Linux are bytes and need not be UTF-8, carried through UTF-16 so that
// every name reaches its file: UTF-8 where the bytes are, and each byte that starts no
// character as a lone low surrogate U+DC80..U+DCFF (Python calls it surrogateescape). For
// UTF-8 it is utf8ToUtf16.
inline std::u16string fileNameToUtf16(std::string_view name) {
  std::u16string result;
  result.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t run = asciiPrefix(name.substr(i));
    appendAscii(result, name.substr(i, run));
    i += run;
    if (i == name.size()) break;
    const std::size_t start = i;
    const char32_t c = decodeUtf8(name, i);
    if (c == kReplacement && name.substr(start, i - start) != "\xEF\xBF\xBD") {
      result += static_cast<char16_t>(0xDC00 + static_cast<uint8_t>(name[start]));
      i = start + 1;
    } else {
      appendUtf16(result, c);
    }
  }
  return result;
}

// The name whose fileNameToUtf16 is `text`; none when it is that of no name (an unpaired
// surrogate that carries no byte, or carried bytes that would make a character, which the
// name's own form holds as that character), so that it reaches no file rather than another.
inline std::optional<std::string> fileNameFromUtf16(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t run = asciiPrefix(text.substr(i));
    appendAscii(result, text.substr(i, run));
    i += run;
    if (i == text.size()) break;
    char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      result += static_cast<char>(c - 0xDC00);
      continue;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      return std::nullopt;
    }
    appendUtf8(result, c);
  }
  if (fileNameToUtf16(result) != text) return std::nullopt;
  return result;
}

}  // namespace unicode
