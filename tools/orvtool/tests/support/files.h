#pragma once
// Files for the tool's tests: a folder of their own, bytes in and out, and the tool run in
// this process on an argument list. Paths are UTF-8, as the tool takes them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_folder.h"

namespace orvtool::test {

using test_support::readBytes;
using test_support::TempFolder;
using test_support::writeBytes;
std::string readText(const std::string& path);

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// orvtool with these arguments (the program name is added).
ToolResult runTool(const std::vector<std::string>& arguments);

// Little-endian stores and loads in a byte image.
void store(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, int width);
uint64_t loadAt(const std::vector<uint8_t>& bytes, size_t offset, int width);
// A field that places something in the image (an offset or a size), as an index into it.
size_t positionAt(const std::vector<uint8_t>& bytes, size_t offset, int width);
uint32_t adler32Of(const std::vector<uint8_t>& bytes, size_t offset, size_t length);

// The real SPC files, when the folder is there (tests skip otherwise).
std::string samplePath(const std::string& name);
bool samplesPresent();

}  // namespace orvtool::test
