#include <windows.h>

#include <string>

#include "base/exceptions.h"
#include "platform/platform.h"

namespace orv::platform {

namespace {

struct LocalBuffer {
  char* text = nullptr;
  ~LocalBuffer() {
    if (text != nullptr) LocalFree(text);
  }
};

std::string systemMessage(uint32_t errorCode) {
  LocalBuffer message;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message.text), 0, nullptr);
  if (length == 0 || message.text == nullptr) return "Unknown error " + std::to_string(errorCode);
  return std::string(message.text, length);
}

[[noreturn]] void failWithLastError() { throw systemError(GetLastError()); }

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
    while (done < length) {
      DWORD n = 0;
      if (!ReadFile(handle_, buffer + done, static_cast<DWORD>(length - done), &n, nullptr)) failWithLastError();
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
      if (!WriteFile(handle_, buffer + done, static_cast<DWORD>(length - done), &n, nullptr)) failWithLastError();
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
    if (!SetEndOfFile(handle_)) failWithLastError();
  }

 private:
  HANDLE handle_;
};

}  // namespace

IOException systemError(uint32_t errorCode) { return IOException::fromSystemText(systemMessage(errorCode)); }

std::unique_ptr<File> openFile(const char* path, File::Mode mode) {
  const DWORD access = mode == File::Mode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = mode == File::Mode::kCreate ? CREATE_ALWAYS : OPEN_EXISTING;
  // Share mode 0: nobody else opens the file while the container holds it.
  HANDLE handle = CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failWithLastError();
  return std::make_unique<Win32File>(handle);
}

}  // namespace orv::platform
