/*
 * Checks paths before a command reads or writes them, and throws ToolError with a message that
 * starts with the path when one must not be used. The checks take the file's status from the
 * platform layer, and refusal puts it into words. requireReplaceable builds on requireOutputFile,
 * then compares the output with the inputs, and looks at the content last.
 */
#include "files.h"

#include <algorithm>

#include "error.h"
#include "file_kind.h"
#include "platform/platform.h"

namespace orvtool {

namespace {

// Why a file that is there cannot be taken; empty for a regular file.
std::string refusal(const platform::FileStatus& status) {
  // A missing file gives no reason here, since only reading needs it to exist; requireInputFile
  // tests for it separately.
  switch (status.type) {
    case platform::FileType::kMissing:
    case platform::FileType::kRegular:
      return {};
    case platform::FileType::kFolder:
      return "is a folder";
    case platform::FileType::kFifo:
      return "not a regular file (a FIFO)";
    case platform::FileType::kDevice:
      return "not a regular file (a device)";
    case platform::FileType::kSocket:
      return "not a regular file (a socket)";
    case platform::FileType::kOther:
      return "not a regular file";
    case platform::FileType::kUnreachable:
      return "cannot be examined (" + status.reason + ")";
  }
  return "not a regular file";
}

std::string kindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::kContainer:
      return "a container";
    case OutputKind::kCsv:
      return "a CSV file";
    case OutputKind::kSvg:
      return "an SVG file";
    case OutputKind::kText:
      return "a text file";
  }
  return "a file";
}

// CSV and plain text look alike by content, so either replaces the other without force. Likewise
// any markup, HTML included, passes for SVG.
bool sameKind(Content content, OutputKind kind) {
  switch (kind) {
    case OutputKind::kContainer:
      return content == Content::kContainer;
    case OutputKind::kCsv:
    case OutputKind::kText:
      return content == Content::kText;
    case OutputKind::kSvg:
      return content == Content::kMarkup;
  }
  return false;
}

}  // namespace

void requireInputFile(const std::string& path) {
  const platform::FileStatus status = platform::fileStatus(path);
  if (status.type == platform::FileType::kMissing) throw ToolError(path + ": no such file");
  const std::string why = refusal(status);
  if (!why.empty()) throw ToolError(path + ": " + why);
}

void requireOutputFile(const std::string& path) {
  const platform::FileStatus status = platform::fileStatus(path);
  // A path that cannot be examined is left to the write, which says why it fails.
  if (status.type == platform::FileType::kUnreachable) return;
  const std::string why = refusal(status);
  if (!why.empty()) throw ToolError(path + ": " + why);
}

void requireReplaceable(const std::string& path, OutputKind kind,
                        const std::vector<std::string>& inputs, bool force) {
  requireOutputFile(path);
  // A missing or unreachable path has no content to protect.
  if (platform::fileStatus(path).type != platform::FileType::kRegular) return;
  // Without an identity for the output, the comparison is skipped.
  if (const auto output = platform::fileIdentity(path)) {
    const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const std::string& name) {
      return platform::fileIdentity(name) == output;
    });
    if (input != inputs.end()) {
      throw ToolError(path + ": the same file as the input " + *input +
                      "; an input is never written over");
    }
  }
  // Must stay below the input check, so that force cannot let an input be overwritten. It also
  // spares reading the old content.
  if (force) return;
  const Content content = contentOf(path);
  // A container where CSV is due gives "already there as a container, not a CSV file".
  if (content != Content::kEmpty && !sameKind(content, kind)) {
    throw ToolError(path + ": already there as " + contentName(content) + ", not " +
                    kindName(kind) + "; --force overwrites it");
  }
}

}  // namespace orvtool
