#pragma once
// What orvtool needs of the operating system: the terminal, the command line, what lies at a
// path and which file it is, holding a file as orvlib does, replacing a file, the names orvlib
// takes, and the spectrum component reached through COM. One source file per platform
// implements it (platform_posix.cpp, platform_windows.cpp); the build picks the file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/pellix.h"

namespace orvtool::platform {

// True when the standard error stream is a terminal (where a progress bar can be drawn).
bool standardErrorIsTerminal();
// True when the standard output stream is a terminal.
bool standardOutputIsTerminal();
// Makes the standard output stream pass bytes as written: on Windows the C runtime would
// otherwise turn every LF into CR LF (so a CSV row's CR LF into CR CR LF); nothing on Linux.
void useBinaryStandardOutput();
// The width in columns of the terminal that the standard error stream is; 0 when unknown.
int standardErrorColumns();

// The command line, the program's name first, each argument exactly as given: on Linux the
// bytes of `argv`, on Windows the wide command line in UTF-8 (there `argv` is the C runtime's
// copy in the ANSI code page, where a character the code page lacks became another). Throws
// ToolError for an argument that is not valid UTF-16.
std::vector<std::string> arguments(int argc, char** argv);

enum class FileType { kMissing, kRegular, kFolder, kFifo, kDevice, kSocket, kOther, kUnreachable };

struct FileStatus {
  FileType type = FileType::kMissing;
  std::string reason;  // the system's text, for kUnreachable
};

// What lies at `path` (links followed), found without opening it for reading or writing: a
// FIFO is never opened, since that waits for the other end.
FileStatus fileStatus(const std::string& path);

// What makes a file itself, whatever name reaches it: the device and inode on Linux, the
// volume serial number and file index on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path` (links followed); none when it cannot be examined.
// orvlib writes the same two numbers into a container's journal.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// `path` with every symbolic link in it resolved, as orvlib resolves a container's name to
// find its journal; `path` itself when it cannot be resolved.
std::string resolvedPath(const std::string& path);

// The file at `path` held as orvlib holds a container it opens, so that no orvlib in any
// process opens it meanwhile; released when destroyed.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // False when another opener has it (or it cannot be opened).
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// Moves the file `from` over `to` (in the same folder) in one step, so that `to` names either
// its old file or the new one, never a mix; throws ToolError with the system's reason.
void replaceFile(const std::string& from, const std::string& to);

// `path` as the libraries take file names: on Linux as it is; on Windows in the ANSI code
// page, where orvlib's C interface takes them and where the component turns the wide names
// it is given. Throws ToolError, naming `library`, when that code page cannot hold the name
// exactly: it is never mapped to a name like it, which would be another file.
std::string libraryPath(const std::string& path, const char* library);

// The spectrum component and the runtime functions a client of it needs. Loading it (on
// Linux the module through its own DllGetClassObject, on Windows COM activation inside an
// apartment) throws ToolError with what went wrong.
class Component {
 public:
  Component();
  ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // A new PellixCom object; the caller holds its one reference.
  IPellixCom* create();

  BSTR allocString(std::u16string_view text) const;
  void freeString(BSTR text) const;
  std::u16string stringText(BSTR text) const;
  // The description of the calling thread's error information, taken (and so cleared);
  // empty when there is none.
  std::u16string takeErrorDescription() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvtool::platform
