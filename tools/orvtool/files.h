#pragma once
// The files the tool is given. What it reads must be a regular file (or a link to one): a
// folder is refused by name, and a FIFO is never opened, since opening one waits for a
// writer. What it writes must not be there as anything else either.
#include <string>

namespace orvtool {

// Throws ToolError unless `path` is a regular file: "no such file", "is a folder", "not a
// regular file (a FIFO)".
void requireInputFile(const std::string& path);

// Throws ToolError when `path` is there as something other than a regular file, which the
// tool would otherwise write into or replace.
void requireOutputFile(const std::string& path);

}  // namespace orvtool
