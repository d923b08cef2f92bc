#pragma once
// Text conversions of the tool. Container texts are 8-bit and taken as UTF-8; the
// component's texts are UTF-16.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvtool::text {

// Malformed input and unpaired surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// "0x80020009"
std::string hresultText(int32_t result);

// Whether `name` ends in `suffix`, ignoring the case of ASCII letters.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix);

}  // namespace orvtool::text
