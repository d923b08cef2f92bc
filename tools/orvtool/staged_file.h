#pragma once
// A file written under a temporary name beside the one it replaces, and moved over it in one
// step once complete: until then the old file stays as it was, and a write that fails, or a
// process that ends on the way, leaves it so.
#include <string>

namespace orvtool {

class StagedFile {
 public:
  // Picks the temporary name, ".NAME.orvtool-<random>" in the destination's folder (through
  // a symbolic link, in the folder of the file it leads to, which is the one replaced). Throws
  // ToolError for a destination that is read-only.
  explicit StagedFile(const std::string& destination);
  // Removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile& operator=(StagedFile&&) = delete;

  // Where the new content is written.
  const std::string& path() const { return temporary_; }
  // Moves the complete file over the destination, with the permissions of the file it
  // replaces; throws ToolError when it cannot (the temporary file is then removed).
  void commit();
  // Removes the temporary file now.
  void discard();

 private:
  std::string replaced_;  // the destination, or the file its link leads to
  std::string temporary_;
  bool done_ = false;
};

}  // namespace orvtool
