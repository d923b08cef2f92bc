#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exceptions.h"
#include "platform/platform.h"

namespace orv::platform {

namespace {

// The GNU and the XSI strerror_r differ in their result; both are handled.
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* messageFrom(const char* result, const char*) { return result; }

std::string systemMessage(uint32_t errorCode) {
  char buffer[256] = {};
  const char* text =
      messageFrom(strerror_r(static_cast<int>(errorCode), buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errorCode);
  return text;
}

[[noreturn]] void failWithErrno() { throw systemError(static_cast<uint32_t>(errno)); }

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }  // closing also drops the lock

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    int32_t done = 0;
    while (done < length) {
      const ssize_t n =
          ::pread(fd_, buffer + done, static_cast<size_t>(length - done), position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno();
      if (n == 0) break;
      done += static_cast<int32_t>(n);
    }
    return done;
  }

  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    int32_t done = 0;
    while (done < length) {
      const ssize_t n =
          ::pwrite(fd_, buffer + done, static_cast<size_t>(length - done), position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno();
      if (n == 0) throw IOException("short write");  // errno says nothing then
      done += static_cast<int32_t>(n);
    }
  }

  int64_t length() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failWithErrno();
    return static_cast<int64_t>(info.st_size);
  }

  void truncate(int64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) failWithErrno();
    held_ = length;  // cutting the file gives back the room beyond
  }

  FileIdentity identity() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failWithErrno();
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }

  void sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) failWithErrno();
    }
  }

  void reserve(int64_t length) override {
#ifdef __linux__
    // Blocks past the end, the length unchanged; file systems without it reserve nothing.
    // Only what is not held yet: asking again for what the file has costs a walk over every
    // page on some file systems (tmpfs).
    const int64_t from = std::max(held_, this->length());
    if (length <= from) return;
    while (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                       static_cast<off_t>(length - from)) != 0) {
      if (errno == EINTR) continue;
      if (errno == EOPNOTSUPP || errno == ENOSYS) return;
      failWithErrno();
    }
    held_ = length;
#else
    (void)length;
#endif
  }

 private:
  int fd_;
  int64_t held_ = 0;  // room reserved so far
};

// Makes the folder's list of names durable, so that a removal survives a power cut.
void syncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failWithErrno();
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; their removals are as durable as they get.
  if (result != 0 && error != EINVAL && error != EROFS)
    throw systemError(static_cast<uint32_t>(error));
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const char* path, File::Mode mode) override {
    return openFile(path, mode);
  }
  bool exists(const char* path) override {
    struct stat info {};
    if (::stat(path, &info) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    failWithErrno();
  }
  void remove(const char* path) override {
    if (::unlink(path) == 0) {
      syncFolderOf(path);
    } else if (errno != ENOENT) {
      failWithErrno();
    }
  }
  void syncFolder(const char* path) override { syncFolderOf(path); }
  std::string resolve(const char* path) override {
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) return path;
    std::string text(resolved);
    ::free(resolved);
    return text;
  }
};

}  // namespace

IOException systemError(uint32_t errorCode) {
  return IOException::fromSystemText(systemMessage(errorCode));
}

std::unique_ptr<File> openFile(const char* path, File::Mode mode) {
  const int flags = mode == File::Mode::kRead        ? O_RDONLY
                    : mode == File::Mode::kReadWrite ? O_RDWR
                                                     : O_RDWR | O_CREAT;
  // Without blocking, so that a FIFO or a device cannot hold the open; only a regular file
  // is a container or a journal.
  const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) failWithErrno();
  auto file = std::make_unique<PosixFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) failWithErrno();
  if (S_ISDIR(info.st_mode)) throw systemError(EISDIR);
  if (!S_ISREG(info.st_mode)) throw IOException::fromSystemText("Not a regular file");
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) failWithErrno();
  // Exclusive use comes from an advisory lock, taken before anything is written; the caller
  // empties a replaced file once it holds it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failWithErrno();
  return file;
}

bool isRegularFile(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::shared_ptr<FileSystem> systemFileSystem() {
  static const auto files = std::make_shared<PosixFileSystem>();
  return files;
}

}  // namespace orv::platform
