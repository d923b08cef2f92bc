#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A folder of its own for one test's files, removed with everything in it at the end.
namespace pellix::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The path of `name` inside the folder, as 8-bit text.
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

}  // namespace pellix::test
