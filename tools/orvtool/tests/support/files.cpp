/*
 * Carries bytes and numbers between files, images and the tool for the other helpers. The tool
 * runs as a plain function call with string streams in place of its output and error streams, so
 * no process is started.
 */
#include "support/files.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "app.h"
#include "text/unicode.h"

namespace orvtool::test {

std::string readText(const std::string& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

ToolResult runTool(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"orvtool"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  Context context(out, err, false);
  ToolResult result;
  result.status = run(context, static_cast<int>(argv.size()), argv.data());
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Lowest byte first: 0x0102 with width 4 becomes 02 01 00 00. Width is at most 8, and at() throws
// when the field passes the end.
void store(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t loadAt(const std::vector<uint8_t>& bytes, size_t offset, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

// The check matters where size_t is narrower than 64 bits; there the cast would cut the value.
size_t positionAt(const std::vector<uint8_t>& bytes, size_t offset, int width) {
  const uint64_t value = loadAt(bytes, offset, width);
  if (value > SIZE_MAX) throw std::out_of_range("a position beyond the address space");
  return static_cast<size_t>(value);
}

// The range must lie inside bytes, as data() checks nothing.
uint32_t adler32Of(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  return static_cast<uint32_t>(
      adler32(adler32(0L, Z_NULL, 0), bytes.data() + offset, static_cast<uInt>(length)));
}

std::string samplePath(const std::string& name) {
  return (std::filesystem::path(SPC_SAMPLES_DIR) / name).string();
}

bool samplesPresent() {
  std::error_code error;
  // The error_code overload makes a missing folder false instead of an exception.
  return std::filesystem::is_directory(SPC_SAMPLES_DIR, error);
}

}  // namespace orvtool::test
