// The platform layer of pellix's core on Windows: Win32 files opened with no sharing, the
// system clipboard, and strings from the string table of the module that holds this code.
#include <windows.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace pellix::platform {

namespace {

HANDLE toHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The largest amount one ReadFile or WriteFile call is asked to move.
constexpr size_t kChunk = 1u << 30;

// The module (DLL, or the program it is linked into) that holds this code.
HMODULE thisModule() {
  HMODULE module = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&thisModule), &module)) return nullptr;
  return module;
}

// A FILETIME as a count of 100 ns units.
int64_t ticksOf(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

bool isDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

}  // namespace

File File::open(const std::string& path, Access access) {
  const DWORD desired = access == Access::kRead    ? GENERIC_READ
                        : access == Access::kWrite ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = access == Access::kWrite ? CREATE_ALWAYS : OPEN_EXISTING;
  if (access == Access::kUpdate) {
    // Windows refuses to write a read-only file; Wine run by root would not.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return File();
  }
  HANDLE handle =
      CreateFileA(path.c_str(), desired, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File();
  // A device (NUL, CON) or a pipe is no SPC file.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return File();
  }
  return File(reinterpret_cast<intptr_t>(handle));
}

File File::createNew(const std::string& path, bool, Creation& outcome) {
  // The new file's security comes from its folder; ReplaceFile gives it the old file's.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    outcome = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS    ? Creation::kExists
              : error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? Creation::kRefused
                                                                             : Creation::kFailed;
    return File();
  }
  outcome = Creation::kCreated;
  return File(reinterpret_cast<intptr_t>(handle));
}

size_t File::read(void* buffer, size_t count) {
  if (!valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(count - done < kChunk ? count - done : kChunk);
    DWORD got = 0;
    if (!ReadFile(toHandle(handle_), static_cast<char*>(buffer) + done, ask, &got, nullptr) ||
        got == 0)
      break;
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
    if (!WriteFile(toHandle(handle_), static_cast<const char*>(buffer) + done, ask, &put,
                   nullptr) ||
        put == 0)
      break;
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
  if (!valid() || !GetFileSizeEx(toHandle(handle_), &length) || length.QuadPart < 0)
    return std::nullopt;
  return static_cast<uint64_t>(length.QuadPart);
}

bool File::resize(uint64_t length) {
  if (!valid() || length > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(toHandle(handle_), distance, nullptr, FILE_BEGIN) != 0 &&
         SetEndOfFile(toHandle(handle_)) != 0;
}

bool File::reserve(uint64_t length) {
  if (!valid() || length > static_cast<uint64_t>(INT64_MAX)) return false;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
  if (SetFileInformationByHandle(toHandle(handle_), FileAllocationInfo, &allocation,
                                 sizeof allocation))
    return true;
  return !isDiskFull(GetLastError());
}

void File::close() {
  if (!valid()) return;
  CloseHandle(toHandle(handle_));
  handle_ = kInvalid;
}

std::optional<SavePlace> savePlaceOf(const std::string& path) {
  const size_t end = path.find_last_of("\\/:");
  SavePlace place;
  if (end != std::string::npos) place.folder = path.substr(0, end + 1);
  place.name = path.substr(place.folder.size());
  if (place.name.empty() || place.name == "." || place.name == "..") return std::nullopt;
  return place;
}

std::optional<FileStatus> statusOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStatus{};
    return std::nullopt;
  }
  if ((data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return FileStatus{FileStatus::Kind::kOther, 1};
  }
  // Opened for no access at all, the file's names are counted even while another opener
  // holds it.
  FileStatus status{FileStatus::Kind::kRegular, 1};
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks > 0) {
      status.links = information.nNumberOfLinks;
    }
    CloseHandle(handle);
  }
  return status;
}

Replacement replaceFile(File& temporary, const std::string& from, const std::string& to,
                        const std::string& spare) {
  temporary.close();
  if (GetFileAttributesA(to.c_str()) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    // No old file: the new one takes the name, unless another file has taken it meanwhile.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
      return Replacement::kReplaced;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return Replacement::kFailed;
  }
  // With a spare name ReplaceFile never leaves the old file gone and the new one beside it:
  // it either keeps both names as they were, or moves the old file to the spare name.
  if (ReplaceFileA(to.c_str(), from.c_str(), spare.c_str(), 0, nullptr, nullptr)) {
    DeleteFileA(spare.c_str());
    return Replacement::kReplaced;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file went to the spare name, the new one is still where it was written.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      DeleteFileA(spare.c_str());
      return Replacement::kReplaced;
    }
    MoveFileExA(spare.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return Replacement::kFailed;
  }
  return error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED
             ? Replacement::kRefused
             : Replacement::kFailed;
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::optional<int64_t> secondsSinceWritten(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (ticksOf(now) - ticksOf(data.ftLastWriteTime)) / 10000000;
}

uint32_t processId() { return GetCurrentProcessId(); }

bool processEnded(uint32_t id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

std::string processSpace() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) length = 0;
  return "windows:" + std::string(name, length);
}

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
