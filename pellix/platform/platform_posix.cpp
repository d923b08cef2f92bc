// The platform layer of pellix's core on Linux: POSIX files with an advisory lock standing
// in for Windows' exclusive opening, the process's own clipboard, and the string table
// compiled in.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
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

// The folder part of `path`, with its slash; empty when it names no folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The symbolic link `path`'s target; nullopt when it cannot be read.
std::optional<std::string> linkTarget(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return target;
    }
    if (target.size() >= 65536) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

// Gives the file `fd` the mode of `original` and, where this process may, its owner and group.
// A group that cannot be kept gets no more than the others may: its permissions become theirs.
void takeAttributes(int fd, const struct stat& original) {
  mode_t mode = original.st_mode & 07777;
  if (fchown(fd, original.st_uid, original.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
    mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
  }
  fchmod(fd, mode);
}

// Asks for a folder's entries (a rename among them) to reach the disk. Only ever an
// improvement: by then the rename has happened, whatever this answers.
void syncFolder(const std::string& folder) {
  const int fd = retry([&] {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return;
  retry([&] { return fsync(fd); });
  ::close(fd);
}

}  // namespace

File File::open(const std::string& path, Access access) {
  // Non-blocking, so that opening a FIFO cannot hang; cleared once the file is known regular.
  // A file for writing is not truncated before it is held: another opener may hold it.
  const int mode = access == Access::kRead    ? O_RDONLY
                   : access == Access::kWrite ? (O_WRONLY | O_CREAT)
                                              : O_RDWR;
  const int flags = mode | O_CLOEXEC | O_NONBLOCK;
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

File File::createNew(const std::string& path, bool ownerOnly, Creation& outcome) {
  const int fd = retry([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  });
  if (fd < 0) {
    outcome = errno == EEXIST                                         ? Creation::kExists
              : (errno == EACCES || errno == EPERM || errno == EROFS) ? Creation::kRefused
                                                                      : Creation::kFailed;
    return File();
  }
  File file(fd);
  if (retry([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    file.close();
    ::unlink(path.c_str());
    outcome = Creation::kFailed;
    return File();
  }
  outcome = Creation::kCreated;
  return file;
}

size_t File::read(void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retry([&] {
      return ::read(descriptor(handle_), static_cast<char*>(buffer) + done, count - done);
    });
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t File::write(const void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retry([&] {
      return ::write(descriptor(handle_), static_cast<const char*>(buffer) + done, count - done);
    });
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::seek(uint64_t offset) {
  if (!valid() || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::flush() {
  return valid() && retry([&] { return fsync(descriptor(handle_)); }) == 0;
}

std::optional<uint64_t> File::size() const {
  struct stat status {};
  if (!valid() || fstat(descriptor(handle_), &status) != 0 || status.st_size < 0)
    return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
}

bool File::resize(uint64_t length) {
  if (!valid() || length > static_cast<uint64_t>(INT64_MAX)) return false;
  return retry([&] { return ftruncate(descriptor(handle_), static_cast<off_t>(length)); }) == 0;
}

bool File::reserve(uint64_t length) {
  if (!valid() || length > static_cast<uint64_t>(INT64_MAX)) return false;
  if (retry([&] {
        return fallocate(descriptor(handle_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
      }) == 0) {
    return true;
  }
  // File systems without it (EOPNOTSUPP) leave the question open.
  return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

void File::close() {
  if (!valid()) return;
  ::close(descriptor(handle_));  // releases the lock too
  handle_ = kInvalid;
}

std::optional<SavePlace> savePlaceOf(const std::string& path) {
  // As the kernel does: at most 40 links, each relative one read from its own folder.
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0) {
      // A missing file is made there; a missing folder fails when the file is made.
      if (errno == ENOENT || errno == ENOTDIR) break;
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) break;
    if (links == 40) return std::nullopt;
    std::optional<std::string> target = linkTarget(current);
    if (!target || target->empty()) return std::nullopt;
    current = target->front() == '/' ? *target : folderOf(current) + *target;
  }
  SavePlace place{folderOf(current), current.substr(folderOf(current).size())};
  if (place.name.empty() || place.name == "." || place.name == "..") return std::nullopt;
  return place;
}

std::optional<FileStatus> statusOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileStatus{};
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode))
    return FileStatus{FileStatus::Kind::kOther, static_cast<uint64_t>(status.st_nlink)};
  return FileStatus{FileStatus::Kind::kRegular, static_cast<uint64_t>(status.st_nlink)};
}

Replacement replaceFile(File& temporary, const std::string& from, const std::string& to,
                        const std::string&) {
  // As on Windows, a file that another opener holds, or that cannot be written, is not
  // replaced: the old file is held locked while the new one takes its attributes and is moved
  // over it.
  const int held = retry([&] { return ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK); });
  if (held < 0 && errno != ENOENT) {
    temporary.close();
    return Replacement::kFailed;
  }
  Replacement outcome = Replacement::kFailed;
  if (held < 0 || retry([&] { return flock(held, LOCK_EX | LOCK_NB); }) == 0) {
    struct stat original {};
    if (held >= 0 && fstat(held, &original) == 0)
      takeAttributes(descriptor(temporary.handle_), original);
    if (::rename(from.c_str(), to.c_str()) == 0) {
      outcome = Replacement::kReplaced;
      syncFolder(folderOf(to));
    } else if (errno == EACCES || errno == EPERM) {
      // A sticky folder lets only the file's owner replace it.
      outcome = Replacement::kRefused;
    }
  }
  temporary.close();
  if (held >= 0) ::close(held);
  return outcome;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

std::optional<int64_t> secondsSinceWritten(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(status.st_mtime);
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool processEnded(uint32_t id) {
  if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return false;
  // Another user's process answers EPERM: it runs.
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::string processSpace() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::optional<std::string> space = linkTarget("/proc/self/ns/pid");
  return "posix:" + std::string(host) + ":" + space.value_or("");
}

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
