/*
 * Tells what a file holds from its bytes and turns away files that are not SPC-like. contentOf()
 * tests the kinds in a fixed order and the first match wins, with plain text as what remains.
 * requireSpcLike() is looser, since a known version byte is enough for it, and it uses contentOf()
 * and contentName() only to word its error.
 */
#include "file_kind.h"

#include <fstream>
#include <string_view>
#include <vector>

#include "container/signature.h"
#include "error.h"
#include "pellix/spc/spc_layout.h"
#include "spc/spc_header.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// As much of a file as is looked at.
constexpr size_t kSniffed = 4096;

// A file shorter than `count` gives fewer bytes, and an empty one gives none, so the result's size
// must be checked before indexing.
std::vector<unsigned char> firstBytes(const std::string& path, size_t count) {
  std::ifstream stream(text::filePath(path), std::ios::binary);
  if (!stream) throw ToolError(path + ": cannot be read");
  std::vector<unsigned char> bytes(count);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(stream.gcount()));
  return bytes;
}

// A ToolError of whatever cause means no here; a file that cannot be opened is reported by
// firstBytes() instead.
bool isSpc(const std::string& path) {
  try {
    readSpcHeader(path);
    return true;
  } catch (const ToolError&) {
    return false;
  }
}

// Text has no control characters but tab, line ends and form feed.
bool looksBinary(const std::vector<unsigned char>& bytes) {
  // Bytes from 0x80 up pass, so UTF-8 text is not taken for binary, while a single zero byte is
  // enough to make it so.
  for (const unsigned char c : bytes) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) return true;
  }
  return false;
}

bool startsWithMarkup(const std::vector<unsigned char>& bytes) {
  size_t at = 0;
  // A UTF-8 byte order mark is stepped over first: EF BB BF, a newline and '<' leave `at` at 4,
  // and the answer is true.
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                               bytes[at] == '\r' || bytes[at] == '\f')) {
    ++at;
  }
  return at < bytes.size() && bytes[at] == '<';
}

}  // namespace

Content contentOf(const std::string& path) {
  const std::vector<unsigned char> bytes = firstBytes(path, kSniffed);
  // Zero bytes would otherwise pass looksBinary() and end up as text.
  if (bytes.empty()) return Content::kEmpty;
  if (startsWithContainerSignature(bytes.data(), bytes.size())) return Content::kContainer;
  if (isSpc(path)) return Content::kSpc;
  if (looksBinary(bytes)) return Content::kBinary;
  return startsWithMarkup(bytes) ? Content::kMarkup : Content::kText;
}

std::string contentName(Content content) {
  switch (content) {
    case Content::kEmpty:
      return "an empty file";
    case Content::kContainer:
      return "a container";
    case Content::kSpc:
      return "an SPC file";
    case Content::kBinary:
      return "a binary file";
    case Content::kMarkup:
      return "a markup file (XML, SVG or HTML)";
    case Content::kText:
      return "a text file";
  }
  return "a file";
}

// Throws ToolError when the file cannot be opened, rather than answering false.
bool hasContainerSignature(const std::string& path) {
  const std::vector<unsigned char> bytes = firstBytes(path, kContainerSignatureBytes);
  return startsWithContainerSignature(bytes.data(), bytes.size());
}

bool namedSpc(const std::string& path) { return text::endsWithIgnoringCase(path, ".spc"); }

void requireSpcLike(const std::string& path) {
  if (isSpc(path)) return;
  // One byte past the offset, so the version byte is the last one read; a shorter file falls
  // through to the errors below.
  const std::vector<unsigned char> start = firstBytes(path, pellix::spc::header::kFversn + 1);
  if (start.size() > pellix::spc::header::kFversn) {
    const unsigned char version = start[pellix::spc::header::kFversn];
    if (version == pellix::spc::kVersionNew || version == pellix::spc::kVersionOld ||
        version == pellix::spc::kVersionBigEndian) {
      return;
    }
  }
  if (namedSpc(path)) throw ToolError(path + ": not an SPC file, only named like one");
  throw ToolError(path + ": not an SPC file (" + contentName(contentOf(path)) + ")");
}

}  // namespace orvtool
