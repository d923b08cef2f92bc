#pragma once
// Text conversions of the tool. Container texts are 8-bit and taken as UTF-8; the
// component's texts are UTF-16. File names are UTF-8 too, as the command line gave them (on
// Linux their bytes as they are).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvtool::text {

// Malformed input and unpaired surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// A file name for the component, which takes names wide: its UTF-8 as UTF-16, and each byte
// that starts no character (a Linux name is bytes, not always UTF-8) as U+DC80..U+DCFF, which
// the component turns back into that byte.
std::u16string fileNameToUtf16(std::string_view name);

// The file `name` names, for the standard library's files and file system calls (on Windows
// wide, so that any name reaches its file), and a path's text back.
std::filesystem::path filePath(std::string_view name);
std::string pathText(const std::filesystem::path& path);
// The last part of a file name: "b.spc" of "a/b.spc".
std::string fileName(const std::string& name);

// "0x80020009"
std::string hresultText(int32_t result);

// Whether `name` ends in `suffix`, ignoring the case of ASCII letters.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix);

}  // namespace orvtool::text
