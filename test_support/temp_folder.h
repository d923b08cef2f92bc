#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Files for the tests of every part: a folder of its own for one test's files, made under a
// name no other test process uses and removed with everything in it at the end; bytes in
// and out of files.
namespace test_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The path of `name` inside the folder; names and paths are UTF-8.
  std::string path(const std::string& name) const;
  // Writes `bytes` to `name`; returns its path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path folder_;
};

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);
// Writes `bytes` to the file at `path`, replacing what it held.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace test_support
