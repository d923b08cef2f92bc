// The platform layer of pellix's core on Linux: POSIX files with an advisory lock standing
// in for Windows' exclusive opening, the process's own clipboard, and the string table
// compiled in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/clipboard_posix.h"
#include "platform/platform.h"

namespace pellix::platform {

namespace {

int descriptor(intptr_t handle) { return static_cast<int>(handle); }

// Retries a call that a signal interrupted.
template <typename Call>
auto retry(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

struct StringEntry {
  uint32_t id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
#define PELLIX_STRING(id, text) {id, text},
#include "resources/string_table.inc"
#undef PELLIX_STRING
};

}  // namespace

File File::open(const std::string& path, Access access) {
  // Non-blocking, so that opening a FIFO cannot hang; cleared once the file is known regular.
  // A file for writing is not truncated before it is held: another opener may hold it.
  const int flags = (access == Access::kRead ? O_RDONLY : (O_WRONLY | O_CREAT)) | O_CLOEXEC | O_NONBLOCK;
  const int fd = retry([&] { return ::open(path.c_str(), flags, 0666); });
  if (fd < 0) return File();
  File file(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return File();
  if (retry([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) return File();
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return File();
  if (access == Access::kWrite && retry([&] { return ftruncate(fd, 0); }) != 0) return File();
  return file;
}

size_t File::read(void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retry([&] { return ::read(descriptor(handle_), static_cast<char*>(buffer) + done, count - done); });
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t File::write(const void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        retry([&] { return ::write(descriptor(handle_), static_cast<const char*>(buffer) + done, count - done); });
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::seek(uint64_t offset) {
  if (!valid() || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::flush() { return valid() && retry([&] { return fsync(descriptor(handle_)); }) == 0; }

std::optional<uint64_t> File::size() const {
  struct stat status {};
  if (!valid() || fstat(descriptor(handle_), &status) != 0 || status.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
}

void File::close() {
  if (!valid()) return;
  ::close(descriptor(handle_));  // releases the lock too
  handle_ = kInvalid;
}

bool replaceFile(const std::string& from, const std::string& to) {
  // As on Windows, a file that another opener holds, or that cannot be written, is not
  // replaced: the old file is held locked while the new one is moved over it.
  const int held = retry([&] { return ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK); });
  if (held < 0 && errno != ENOENT) return false;
  bool moved = false;
  if (held < 0 || retry([&] { return flock(held, LOCK_EX | LOCK_NB); }) == 0) {
    moved = ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (held >= 0) ::close(held);
  return moved;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

bool copyToClipboard(std::string text) {
  if (OpenClipboard(nullptr) == 0) return false;
  EmptyClipboard();
  const bool taken = linux_clipboard::setText(std::move(text));
  CloseClipboard();
  return taken;
}

std::optional<std::string> loadString(uint32_t id) {
  for (const StringEntry& entry : kStrings) {
    if (entry.id == id) return std::string(entry.text);
  }
  return std::nullopt;
}

}  // namespace pellix::platform
