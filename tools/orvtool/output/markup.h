#pragma once
// Quoting of text for the formats the tool writes.
#include <string>
#include <string_view>

namespace orvtool::markup {

// Valid UTF-8 (malformed bytes become U+FFFD), with the control characters that XML does
// not allow dropped when `forXml`.
std::string clean(std::string_view text, bool forXml = false);
// "text" with quotes, backslashes and control characters escaped.
std::string json(std::string_view text);
// Text with & < > " ' as character references.
std::string xml(std::string_view text);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv(std::string_view text);

}  // namespace orvtool::markup
