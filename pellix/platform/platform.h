#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the portable core of pellix needs of the operating system: files opened exclusively,
// what saving a file needs (links, folders, replacing and removing files, processes), the
// clipboard, and the module's string table. One source file per platform implements it
// (platform_posix.cpp, platform_windows.cpp); the build picks the file.
namespace pellix::platform {

class File;
enum class Replacement;
Replacement replaceFile(File& temporary, const std::string& from, const std::string& to,
                        const std::string& spare);

// A file opened with no sharing: while it is open, no other opener (in this process or
// another) can open it. On Linux this is an advisory lock (flock) that every pellix opener
// takes, so a locked file fails to open as it does on Windows. Move-only; the destructor
// closes a file that is still open.
class File {
 public:
  enum class Access {
    kRead,    // an existing regular file, for reading
    kWrite,   // for writing: created, or truncated when it exists (only once it is held)
    kUpdate,  // an existing regular file, for reading and writing, left as it is
  };
  // What createNew found.
  enum class Creation {
    kCreated,
    kExists,   // something of that name is there already
    kRefused,  // the folder does not let this process create files in it
    kFailed,   // anything else: no such folder, no room, ...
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
  // Creates the file `path` for writing, only when nothing of that name exists (atomically, so
  // two creators never both succeed). `ownerOnly`: readable by its owner alone (POSIX mode
  // 0600); else as a new file usually is. Held as open() holds files.
  static File createNew(const std::string& path, bool ownerOnly, Creation& outcome);

  bool valid() const { return handle_ != kInvalid; }
  // Bytes moved; fewer than asked at the end of the file or on an error (0 when not valid).
  size_t read(void* buffer, size_t count);
  size_t write(const void* buffer, size_t count);
  // Moves to `offset` bytes from the start of the file.
  bool seek(uint64_t offset);
  bool flush();
  // The file's length in bytes; nullopt when it cannot be found.
  std::optional<uint64_t> size() const;
  // Sets the file's length to `length` bytes (cutting or extending it).
  bool resize(uint64_t length);
  // Makes sure the disk holds room for `length` bytes of the file without changing its
  // length, where the file system can; false only when it is known that there is no room.
  bool reserve(uint64_t length);
  // Closes the file; a file that is not open is left as it is.
  void close();

 private:
  static constexpr intptr_t kInvalid =
      -1;  // -1 is both an invalid descriptor and INVALID_HANDLE_VALUE
  friend Replacement replaceFile(File&, const std::string&, const std::string&, const std::string&);
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = kInvalid;
};

// Where a save of `path` writes (8-bit text, like every path here): on Linux the file at the
// end of its chain of symbolic links, which may not exist yet, so that the links stay links;
// on Windows the path as given. nullopt when the chain cannot be followed (a loop, no access).
struct SavePlace {
  std::string folder;  // with its trailing separator; empty for the current folder
  std::string name;
  std::string path() const { return folder + name; }
};
std::optional<SavePlace> savePlaceOf(const std::string& path);

// What is at `path` (not following a symbolic link there); nullopt when it cannot be found
// out.
struct FileStatus {
  enum class Kind { kMissing, kRegular, kOther };
  Kind kind = Kind::kMissing;
  uint64_t links = 0;  // names the file has (hard links)
};
std::optional<FileStatus> statusOf(const std::string& path);

// How replaceFile ended.
enum class Replacement {
  kReplaced,
  kRefused,  // the folder does not let this process replace the file; both are as they were
  kFailed,   // both are as they were
};
// Puts the file `from`, open as `temporary`, in the place of the file `to` in one step (both
// in one folder), and closes `temporary`. When `to` exists, `from` first takes its mode and,
// where this process may set them, its owner and group (POSIX: the group's permissions
// become the others' when the group cannot be kept), or keeps its attributes and ACL
// (Windows: ReplaceFile, which may use the free name `spare` beside them on the way and leaves
// nothing there). Fails when `to` cannot be replaced: held open by another opener, not
// writable. Once this has answered kReplaced, the file is in place.
Replacement replaceFile(File& temporary, const std::string& from, const std::string& to,
                        const std::string& spare);
// Removes the file `path`; a file that cannot be removed is left.
void removeFile(const std::string& path);
// The names of what a folder holds ("" is the current folder), without "." and "..". Empty
// when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);
// Seconds since the regular file `path` was last written; nullopt for anything else.
std::optional<int64_t> secondsSinceWritten(const std::string& path);

// This process's id, and whether the process `id` has ended (false while it may still run).
uint32_t processId();
bool processEnded(uint32_t id);
// Names where process ids mean the same process: the platform and the machine (on Linux also
// the process id namespace).
std::string processSpace();

// Puts `text` on the system clipboard as plain 8-bit text (CF_TEXT on Windows; on Linux the
// process's own clipboard, platform/clipboard_posix.h). False, with nothing copied, when
// the clipboard cannot be opened or does not take the text. Throws std::bad_alloc when no
// memory for the text can be had.
bool copyToClipboard(std::string text);

// The module's string `id` as 8-bit text (Windows-1252 on Linux, the ANSI code page on
// Windows), or nullopt when the string table has no string of that id.
std::optional<std::string> loadString(uint32_t id);

}  // namespace pellix::platform
