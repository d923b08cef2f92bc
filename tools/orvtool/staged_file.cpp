/*
 * Replaces a file by way of a temporary one: the constructor settles which file is replaced and
 * picks a name beside it, the caller writes there, and commit moves the result into place. done_
 * marks that nothing is left to clean up; commit, discard and being moved from all set it, and the
 * destructor then removes nothing.
 */
#include "staged_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "error.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

std::string randomPart() {
  std::random_device device;
  // The clock is mixed in because the standard allows random_device to repeat its sequence from
  // run to run.
  const uint64_t value =
      (static_cast<uint64_t>(device()) << 32) ^ device() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Room for 16 hex digits and the terminating zero.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string replacedFile(const std::string& destination) {
  std::error_code error;
  const std::filesystem::path path = text::filePath(destination);
  // Moving over the link itself would put a plain file in its place, so the link is followed
  // first; weakly_canonical also accepts a target that does not exist yet.
  if (!std::filesystem::is_symlink(path, error)) return destination;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  return error ? destination : text::pathText(target);
}

}  // namespace

StagedFile::StagedFile(const std::string& destination) : replaced_(replacedFile(destination)) {
  const std::filesystem::path replaced = text::filePath(replaced_);
  std::error_code error;
  const std::filesystem::file_status old = std::filesystem::status(replaced, error);
  // Moving a file over it would get past what its permissions say.
  if (!error && std::filesystem::is_regular_file(old) &&
      (old.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    throw ToolError(destination + ": read-only, not written over");
  }
  const std::filesystem::path name =
      "." + text::pathText(replaced.filename()) + ".orvtool-" + randomPart();
  temporary_ = text::pathText(replaced.parent_path() / name);
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : replaced_(std::move(other.replaced_)),
      temporary_(std::move(other.temporary_)),
      done_(other.done_) {
  // Keeps the destructor of `other` from removing the file this object now owns.
  other.done_ = true;
}

void StagedFile::commit() {
  std::error_code error;
  const std::filesystem::path replaced = text::filePath(replaced_);
  const std::filesystem::file_status old = std::filesystem::status(replaced, error);
  if (!error && std::filesystem::is_regular_file(old)) {
    // Set before the move, so the file arrives with its permissions already in place; an error
    // here does not stop the commit.
    std::filesystem::permissions(text::filePath(temporary_), old.permissions(), error);
  }
  try {
    platform::replaceFile(temporary_, replaced_);
  } catch (...) {
    discard();
    throw;
  }
  done_ = true;
}

void StagedFile::discard() {
  if (done_) return;
  done_ = true;
  std::error_code ignored;
  std::filesystem::remove(text::filePath(temporary_), ignored);
}

}  // namespace orvtool
