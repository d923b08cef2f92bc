#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// What the portable core of pellix needs of the operating system: files opened exclusively,
// replacing and removing files, the clipboard, and the module's string table. One source file per platform implements it
// (platform_posix.cpp, platform_windows.cpp); the build picks the file.
namespace pellix::platform {

// A file opened with no sharing: while it is open, no other opener (in this process or
// another) can open it. On Linux this is an advisory lock (flock) that every pellix opener
// takes, so a locked file fails to open as it does on Windows. Move-only; the destructor
// closes a file that is still open.
class File {
 public:
  enum class Access {
    kRead,   // an existing regular file, for reading
    kWrite,  // for writing: created, or truncated when it exists (only once it is held)
  };

  File() = default;
  ~File() { close(); }
  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, kInvalid);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` (8-bit text: the ANSI code page on Windows, UTF-8 on Linux). The result is
  // not valid when the file cannot be opened: missing, locked, no access, not a regular file.
  static File open(const std::string& path, Access access);

  bool valid() const { return handle_ != kInvalid; }
  // Bytes moved; fewer than asked at the end of the file or on an error (0 when not valid).
  size_t read(void* buffer, size_t count);
  size_t write(const void* buffer, size_t count);
  // Moves to `offset` bytes from the start of the file.
  bool seek(uint64_t offset);
  bool flush();
  // The file's length in bytes; nullopt when it cannot be found.
  std::optional<uint64_t> size() const;
  // Closes the file; a file that is not open is left as it is.
  void close();

 private:
  static constexpr intptr_t kInvalid = -1;  // -1 is both an invalid descriptor and INVALID_HANDLE_VALUE
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = kInvalid;
};

// Moves the file `from` to `to` in one step, replacing a file already there (both paths
// 8-bit text, in one folder). Fails, leaving both as they are, when `to` cannot be
// replaced: held open by another opener, read-only, a folder.
bool replaceFile(const std::string& from, const std::string& to);
// Removes the file `path`; a file that cannot be removed is left.
void removeFile(const std::string& path);

// Puts `text` on the system clipboard as plain 8-bit text (CF_TEXT on Windows; on Linux the
// process's own clipboard, platform/clipboard_posix.h). False, with nothing copied, when
// the clipboard cannot be opened or does not take the text. Throws std::bad_alloc when no
// memory for the text can be had.
bool copyToClipboard(std::string text);

// The module's string `id` as 8-bit text (Windows-1252 on Linux, the ANSI code page on
// Windows), or nullopt when the string table has no string of that id.
std::optional<std::string> loadString(uint32_t id);

}  // namespace pellix::platform
