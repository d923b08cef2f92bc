/*
 * Gives a test a new folder under the system's temporary directory and deletes it with the object.
 * Names pass through one pair of UTF-8 conversions on their way to and from filesystem paths, so
 * callers handle plain strings. Writing reports failure by an exception, while reading gives
 * whatever bytes it could get.
 */
#include "test_support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace {

// Names are UTF-8, as the tools and the tests give them, on every platform.
std::filesystem::path fromUtf8(const std::string& name) {
  // A char8_t string is always read as UTF-8; a plain std::string would be taken in the platform's
  // narrow encoding, which on Windows may differ.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempFolder::TempFolder() {
  // Shared by all folders of the process, so two made at the same clock tick still get different
  // names.
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "spectro-test-" + std::to_string(stamp) + "-" +
                             std::to_string(device()) + "-" + std::to_string(counter++);
    std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    // create_directory answers false without an error when the folder already exists. Only a
    // folder made here is adopted, as the destructor deletes everything in it; otherwise the next
    // attempt draws a new name.
    if (std::filesystem::create_directory(candidate, error)) {
      folder_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

std::string TempFolder::path(const std::string& name) const {
  // `name` must be relative: joining an absolute path would drop the folder.
  return toUtf8(folder_ / fromUtf8(name));
}

std::string TempFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = path(name);
  writeBytes(file, bytes);
  return file;
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    found.push_back(toUtf8(entry.path().filename()));
  // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
  std::sort(found.begin(), found.end());
  return found;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(fromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open shows here too, since the stream stays in its failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(fromUtf8(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
