#pragma once
// The files the tool is given. What it reads must be a regular file (or a link to one): a
// folder is refused by name, and a FIFO is never opened, since opening one waits for a
// writer. What it writes must not be there as anything else either, nor be one of its
// inputs, nor hold something of another kind, which writing would destroy.
#include <string>
#include <vector>

namespace orvtool {

// Throws ToolError unless `path` is a regular file: "no such file", "is a folder", "not a
// regular file (a FIFO)".
void requireInputFile(const std::string& path);

// Throws ToolError when `path` is there as something other than a regular file, which the
// tool would otherwise write into or replace.
void requireOutputFile(const std::string& path);

// The kinds of file the commands write.
enum class OutputKind { kContainer, kCsv, kSvg, kText };

// Throws ToolError when writing `path` would destroy a file the user may still want: when it
// is the same file as one of `inputs` (however it is named), which is never written over; or,
// unless `force`, when it is there holding something other than what `kind` is (a container
// where CSV is written, a text file where a container is). A file that is not there, an empty
// one and one of the same kind are written over.
void requireReplaceable(const std::string& path, OutputKind kind,
                        const std::vector<std::string>& inputs, bool force);

}  // namespace orvtool
