// The platform layer of pellix's core on Windows: Win32 files opened with no sharing, the
// system clipboard, and strings from the string table of the module that holds this code.
#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"

namespace pellix::platform {

namespace {

HANDLE toHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The largest amount one ReadFile or WriteFile call is asked to move.
constexpr size_t kChunk = 1u << 30;

// The module (DLL, or the program it is linked into) that holds this code.
HMODULE thisModule() {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&thisModule), &module)) return nullptr;
  return module;
}

}  // namespace

File File::open(const std::string& path, Access access) {
  const DWORD desired = access == Access::kRead ? GENERIC_READ : GENERIC_WRITE;
  const DWORD disposition = access == Access::kRead ? OPEN_EXISTING : CREATE_ALWAYS;
  HANDLE handle = CreateFileA(path.c_str(), desired, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File();
  return File(reinterpret_cast<intptr_t>(handle));
}

size_t File::read(void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(count - done < kChunk ? count - done : kChunk);
    DWORD got = 0;
    if (!ReadFile(toHandle(handle_), static_cast<char*>(buffer) + done, ask, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

size_t File::write(const void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(count - done < kChunk ? count - done : kChunk);
    DWORD put = 0;
    if (!WriteFile(toHandle(handle_), static_cast<const char*>(buffer) + done, ask, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

bool File::seek(uint64_t offset) {
  if (!valid() || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(toHandle(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

bool File::flush() { return valid() && FlushFileBuffers(toHandle(handle_)) != 0; }

std::optional<uint64_t> File::size() const {
  LARGE_INTEGER length;
  if (!valid() || !GetFileSizeEx(toHandle(handle_), &length) || length.QuadPart < 0) return std::nullopt;
  return static_cast<uint64_t>(length.QuadPart);
}

void File::close() {
  if (!valid()) return;
  CloseHandle(toHandle(handle_));
  handle_ = kInvalid;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

bool copyToClipboard(std::string text) {
  if (!OpenClipboard(nullptr)) return false;
  struct Closer {
    ~Closer() { CloseClipboard(); }
  } closer;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (memory == nullptr) throw std::bad_alloc();
  auto* target = static_cast<char*>(GlobalLock(memory));
  if (target == nullptr) {
    GlobalFree(memory);
    throw std::bad_alloc();
  }
  std::memcpy(target, text.data(), text.size());
  target[text.size()] = '\0';
  GlobalUnlock(memory);
  // Once taken, the memory is the clipboard's.
  if (SetClipboardData(CF_TEXT, memory) == nullptr) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

std::optional<std::string> loadString(uint32_t id) {
  char buffer[256];
  const int length = LoadStringA(thisModule(), id, buffer, static_cast<int>(sizeof buffer));
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace pellix::platform
