#pragma once
// Where a command writes its text: a file, made beside the one it replaces and moved into
// place once complete, or the output stream when the name is "-".
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "context.h"

namespace orvtool {

bool isStandardOutput(const std::string& path);

// Runs `write` on the stream `path` names; throws ToolError when it cannot be written (an old
// file at `path` then stays as it was). `lines`, when known, is how many lines `write` puts
// out: a bar shows how many are written.
void writeOutput(Context& context, const std::string& path,
                 const std::function<void(std::ostream&)>& write, int64_t lines = 0);

// Where the line that reports the output goes: the error stream when the output is the output
// stream, which it would otherwise join.
std::ostream& reportStream(Context& context, const std::string& path);
// The output as a report names it: the path, or "standard output".
std::string outputName(const std::string& path);

}  // namespace orvtool
