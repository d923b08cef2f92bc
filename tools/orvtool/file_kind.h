#pragma once
// What a file holds, told from its first bytes: a container by its signature, an SPC file by
// the tool's header check, else binary data, markup (XML, SVG, HTML) or plain text. The tool
// looks before it writes over a file, and where a file's name and its bytes disagree.
#include <string>

namespace orvtool {

enum class Content { kEmpty, kContainer, kSpc, kBinary, kMarkup, kText };

// The content of the regular file at `path`; throws ToolError when it cannot be read.
Content contentOf(const std::string& path);
// "a container", "an SPC file", "a binary file", ...
std::string contentName(Content content);

bool hasContainerSignature(const std::string& path);
bool namedSpc(const std::string& path);

// Throws ToolError unless the file is an SPC file by the header check, or a damaged one (its
// version byte is SPC's; its reader says what is wrong): "<path>: not an SPC file, only named
// like one" when the name ends in .spc, else "<path>: not an SPC file (a container)".
void requireSpcLike(const std::string& path);

}  // namespace orvtool
