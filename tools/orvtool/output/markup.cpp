/*
 * Makes text fit to stand in JSON, XML or CSV. The three writers pass it through clean first, then
 * go byte by byte, which is sound because the characters they escape are ASCII and never occur
 * inside a multi-byte UTF-8 sequence.
 */
#include "output/markup.h"

#include <cstdio>

#include "text/unicode.h"

namespace orvtool::markup {

std::string clean(std::string_view text, bool forXml) {
  // The round trip through UTF-16 is what replaces malformed bytes.
  std::string result = text::utf16ToUtf8(text::utf8ToUtf16(text));
  if (!forXml) return result;
  std::string kept;
  for (char c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    kept += c;
  }
  return kept;
}

std::string json(std::string_view text) {
  std::string result = "\"";
  for (char c : clean(text)) {
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          result += escape;
        } else {
          result += c;
        }
    }
  }
  return result + "\"";
}

std::string xml(std::string_view text) {
  std::string result;
  for (char c : clean(text, true)) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

std::string csv(std::string_view text) {
  const std::string value = clean(text);
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string result = "\"";
  for (char c : value) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') result += '"';
    result += c;
  }
  return result + "\"";
}

}  // namespace orvtool::markup
