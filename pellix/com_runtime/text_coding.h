#pragma once
// The code pages of the Linux build: Windows-1252 for header and log text, UTF-8 for paths.
#include <string>
#include <string_view>

namespace pellix::text {

// Every byte has a character (the five bytes 1252 leaves undefined map to U+0081, U+008D,
// U+008F, U+0090, U+009D, as Windows maps them); a character 1252 lacks becomes '?'.
std::u16string fromWindows1252(std::string_view text);
std::string toWindows1252(std::u16string_view text);

// Malformed UTF-8 and unpaired surrogates become U+FFFD.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

}  // namespace pellix::text
