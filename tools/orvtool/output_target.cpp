#include "output_target.h"

#include <fstream>

#include "error.h"
#include "files.h"
#include "staged_file.h"
#include "text/unicode.h"

namespace orvtool {

bool isStandardOutput(const std::string& path) { return path == "-"; }

void writeOutput(Context& context, const std::string& path,
                 const std::function<void(std::ostream&)>& write) {
  if (isStandardOutput(path)) {
    write(context.out);
    if (!context.out.flush()) throw ToolError("writing to standard output failed");
    return;
  }
  requireOutputFile(path);
  StagedFile staged(path);
  std::ofstream stream(text::filePath(staged.path()), std::ios::binary | std::ios::trunc);
  if (!stream) throw ToolError(path + ": cannot be written");
  write(stream);
  stream.close();
  if (!stream) throw ToolError(path + ": writing it failed");
  staged.commit();
}

std::ostream& reportStream(Context& context, const std::string& path) {
  return isStandardOutput(path) ? context.err : context.out;
}

std::string outputName(const std::string& path) {
  return isStandardOutput(path) ? "standard output" : path;
}

}  // namespace orvtool
