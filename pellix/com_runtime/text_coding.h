#pragma once
// The code pages of the Linux build: Windows-1252 for header and log text, UTF-8 for paths.
#include <optional>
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

// File names: UTF-8 where their bytes are, each other byte carried as U+DC80..U+DCFF, so that
// any name reaches its file; none for a text that is the form of no name
// (unicode::fileNameFromUtf16).
std::u16string fromFileName(std::string_view name);
std::optional<std::string> toFileName(std::u16string_view text);

}  // namespace pellix::text
