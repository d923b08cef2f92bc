/*
 * Implements the platform layer on Win32 calls. openFile turns a path into an exclusively held
 * handle and gives it to a Win32File, whose destructor closes it. Failing calls end in an
 * IOException built from GetLastError and the system's text, except where the code takes an error
 * for an answer, such as a missing file in exists. Paths go to the ANSI variants of the calls.
 */
#include <windows.h>

#include <string>

#include "base/exceptions.h"
#include "platform/platform.h"

namespace orv::platform {

namespace {

// Owns the text FormatMessageA allocates, which has to be released with LocalFree, also when
// copying it into a string throws.
struct LocalBuffer {
  char* text = nullptr;
  ~LocalBuffer() {
    if (text != nullptr) LocalFree(text);
  }
};

std::string systemMessage(uint32_t errorCode) {
  LocalBuffer message;
  // With ALLOCATE_BUFFER the call stores a new pointer through its buffer argument, hence the cast
  // of a char** to char*. IGNORE_INSERTS leaves placeholders such as %1 alone, since no arguments
  // are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&message.text), 0, nullptr);
  if (length == 0 || message.text == nullptr) return "Unknown error " + std::to_string(errorCode);
  return std::string(message.text, length);
}

[[noreturn]] void failWithLastError() { throw systemError(GetLastError()); }

// The handle has one file pointer, which read, write and truncate all move. Each sets it first and
// relies on no position from before, so calls on one File must not overlap.
void seek(HANDLE handle, int64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = position;
  if (!SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN)) failWithLastError();
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    seek(handle_, position);
    int32_t done = 0;
    // ReadFile advances the file pointer by n, so the loop continues without another seek.
    while (done < length) {
      DWORD n = 0;
      if (!ReadFile(handle_, buffer + done, static_cast<DWORD>(length - done), &n, nullptr))
        failWithLastError();
      if (n == 0) break;
      done += static_cast<int32_t>(n);
    }
    return done;
  }

  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    seek(handle_, position);
    int32_t done = 0;
    while (done < length) {
      DWORD n = 0;
      if (!WriteFile(handle_, buffer + done, static_cast<DWORD>(length - done), &n, nullptr))
        failWithLastError();
      // A successful call that stored nothing would repeat forever, and GetLastError has no reason
      // to give for it.
      if (n == 0) throw IOException("short write");
      done += static_cast<int32_t>(n);
    }
  }

  int64_t length() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) failWithLastError();
    return size.QuadPart;
  }

  void truncate(int64_t length) override {
    seek(handle_, length);
    // SetEndOfFile cuts or extends the file at the current pointer, so the seek has to come first.
    if (!SetEndOfFile(handle_)) failWithLastError();
  }

  FileIdentity identity() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) failWithLastError();
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. High 1
    // and low 2 give 0x100000002.
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  void sync() override {
    if (!FlushFileBuffers(handle_)) failWithLastError();
  }

  void reserve(int64_t length) override {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = length;
    if (SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation))
      return;
    const DWORD error = GetLastError();
    // These codes are taken to mean that room cannot be reserved here, which is no failure;
    // others, such as a full disk, are thrown.
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_CALL_NOT_IMPLEMENTED)
      return;
    throw systemError(error);
  }

 private:
  HANDLE handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const char* path, File::Mode mode) override {
    return openFile(path, mode);
  }
  bool exists(const char* path) override {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw systemError(error);
  }
  // NTFS journals its own metadata: a completed removal survives a power cut.
  void remove(const char* path) override {
    if (!DeleteFileA(path) && GetLastError() != ERROR_FILE_NOT_FOUND) failWithLastError();
  }
  void syncFolder(const char*) override {}
  // The final path of the file behind every link, without the "\\?\" prefix the system
  // puts in front.
  std::string resolve(const char* path) override {
    // Access 0 asks for no reading or writing, and BACKUP_SEMANTICS lets a folder be opened too.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    char buffer[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    // When the buffer is too small, n is the size needed, so the buffer holds no usable path.
    if (n == 0 || n >= sizeof buffer) return path;
    std::string text(buffer, n);
    // Tested before the shorter prefix, which matches these paths as well:
    // "\\?\UNC\server\share\f" becomes "\\server\share\f".
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + text.substr(8);
    if (text.rfind("\\\\?\\", 0) == 0) return text.substr(4);
    return text;
  }
};

}  // namespace

IOException systemError(uint32_t errorCode) {
  return IOException::fromSystemText(systemMessage(errorCode));
}

std::unique_ptr<File> openFile(const char* path, File::Mode mode) {
  const DWORD access = mode == File::Mode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // OPEN_ALWAYS keeps the bytes of an existing file; emptying it is left to the caller.
  const DWORD disposition = mode == File::Mode::kCreate ? OPEN_ALWAYS : OPEN_EXISTING;
  // Share mode 0: nobody else opens the file while the container holds it.
  HANDLE handle =
      CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failWithLastError();
  // Owns the handle from here on, so the throws below close it.
  auto file = std::make_unique<Win32File>(handle);
  // A pipe, a console or a device is no container or journal: only a file on a disk.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  // FILE_TYPE_UNKNOWN is also the result of a failed call; only the error code, cleared
  // beforehand, tells the two apart.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) failWithLastError();
  if (type != FILE_TYPE_DISK) throw IOException::fromSystemText("Not a disk file");
  return file;
}

// A path that cannot be looked at counts as no regular file; nothing is thrown.
bool isRegularFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  // A device name (NUL, CON) has attributes too: only a disk file is one.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk;
}

std::shared_ptr<FileSystem> systemFileSystem() {
  static const auto files = std::make_shared<Win32FileSystem>();
  return files;
}

}  // namespace orv::platform
