#include "files.h"

#include "error.h"
#include "platform/platform.h"

namespace orvtool {

namespace {

// Why a file that is there cannot be taken; empty for a regular file.
std::string refusal(const platform::FileStatus& status) {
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

}  // namespace orvtool
