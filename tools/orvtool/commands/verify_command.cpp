// verify: the container's bytes checked by the tool itself, then read back through orvlib.
#include <cfloat>
#include <memory>
#include <optional>

#include "commands/commands.h"
#include "container/container.h"
#include "container/verify.h"
#include "error.h"
#include "file_kind.h"
#include "files.h"
#include "platform/platform.h"
#include "spc/spc_header.h"

namespace orvtool {

namespace {

// The answer for a file without a container's signature that is, or is named, an SPC file;
// none for any other, whose fault the check names.
std::optional<std::string> notAContainer(const std::string& path) {
  const std::string containersOnly = "; verify checks containers";
  if (!namedSpc(path)) {
    if (contentOf(path) == Content::kSpc) return path + ": an SPC file" + containersOnly;
    return std::nullopt;
  }
  try {
    requireSpcLike(path);
  } catch (const ToolError& e) {
    return e.what();
  }
  try {
    readSpcHeader(path);
  } catch (const ToolError& e) {
    return e.what() + containersOnly;
  }
  return path + ": an SPC file" + containersOnly;
}

}  // namespace

int verifyCommand(Context& context, const std::string& path) {
  requireInputFile(path);
  // A name orvlib cannot take is refused before any work.
  const std::string libraryPath = platform::libraryPath(path, "orvlib");
  if (!hasContainerSignature(path)) {
    if (const std::optional<std::string> answer = notAContainer(path)) {
      context.out << *answer << '\n';
      return kFaultFound;
    }
  }
  VerifyReport report;
  {
    std::unique_ptr<Progress> records;
    report = verifyContainer(path, [&](int64_t done, int64_t total) {
      if (!records) records = std::make_unique<Progress>(context, "verifying", total, "subfiles");
      records->set(done);
    });
  }
  if (!report.fault) {
    // Sound bytes must also read back through the library.
    OrvFile* file = orv_open(libraryPath.c_str(), "r");
    if (file == reinterpret_cast<OrvFile*>(-1)) {
      report.fault = "orvlib cannot open it";
    } else {
      Progress progress(context, "reading back", report.subfiles, "subfiles");
      for (int i = 0; i < report.subfiles && !report.fault; ++i) {
        if (orv_readSubfile(file, i) == -DBL_MAX)
          report.fault = "orvlib cannot read subfile " + std::to_string(i);
        progress.set(i + 1);
      }
      orv_close(file);
    }
  }
  if (report.note) context.out << path << ": note: " << *report.note << '\n';
  if (report.fault) {
    context.out << path << ": FAULT: " << *report.fault << '\n';
    return kFaultFound;
  }
  context.out << path << ": sound: " << report.subfiles
              << (report.subfiles == 1 ? " subfile, " : " subfiles, ") << report.fileSize
              << " bytes, every checksum matches\n";
  return kSuccess;
}

}  // namespace orvtool
