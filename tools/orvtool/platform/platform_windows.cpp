// Windows: the command line is taken wide, file names reach the system wide, and orvlib is
// given them in the ANSI code page only when that holds them exactly. The component is a
// registered in-process server, created by COM activation inside a single-threaded
// apartment that lives as long as the Component.
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwctype>

#include "error.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool::platform {

namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

std::wstring wideName(const std::string& name) {
  const std::u16string text = text::utf8ToUtf16(name);
  return std::wstring(text.begin(), text.end());
}

// No unpaired surrogate, which UTF-8 cannot carry.
bool validUtf16(const wchar_t* text) {
  for (const wchar_t* p = text; *p != 0; ++p) {
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      ++p;
    } else if (*p >= 0xD800 && *p <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::string systemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length =
      FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(buffer), length);
  LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : text::utf16ToUtf8(message);
}

// A named pipe, local or remote (\\.\pipe\NAME, \\SERVER\pipe\NAME): even a look at one
// connects to it, so it is known by its name alone.
bool pipeName(const std::wstring& name) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (name.size() < 2 || !separator(name[0]) || !separator(name[1])) return false;
  size_t at = 2;
  while (at < name.size() && !separator(name[at])) ++at;
  if (at == 2 || at + 5 >= name.size()) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::towlower(name[at + 1 + i]) != L"pipe"[i]) return false;
  }
  return separator(name[at + 5]);
}

}  // namespace

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void useBinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

int standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wideArguments == nullptr) return std::vector<std::string>(argv, argv + argc);
  const struct Freer {
    wchar_t** arguments;
    ~Freer() { LocalFree(arguments); }
  } freer{wideArguments};
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    if (!validUtf16(wideArguments[i])) {
      throw ToolError("argument " + std::to_string(i) +
                      " holds a character that is not valid UTF-16");
    }
    result.push_back(text::utf16ToUtf8(reinterpret_cast<const char16_t*>(wideArguments[i])));
  }
  return result;
}

FileStatus fileStatus(const std::string& path) {
  const std::wstring name = wideName(path);
  if (pipeName(name)) return {FileType::kFifo, {}};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const bool attributes = GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) != 0;
  if (attributes) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileType::kFolder, {}};
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return {FileType::kDevice, {}};
  } else {
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
        return {FileType::kMissing, {}};
      case ERROR_BAD_DEV_TYPE:
        return {FileType::kDevice, {}};  // NUL, CON
      default:
        break;  // under Wine a FIFO of the Unix side, among others: its handle tells
    }
  }
  // A handle without access rights reads and writes nothing, so getting one waits for no
  // other end; its type tells a disk file from a device or a pipe (device names such as NUL
  // have attributes like a file's).
  HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file whose attributes could be read is left to its reader to report.
    return attributes ? FileStatus{FileType::kRegular, {}}
                      : FileStatus{FileType::kUnreachable, systemText(error)};
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  switch (type) {
    case FILE_TYPE_DISK:
      return {FileType::kRegular, {}};
    case FILE_TYPE_CHAR:
      return {FileType::kDevice, {}};
    case FILE_TYPE_PIPE:
      return {FileType::kFifo, {}};
    default:
      return {FileType::kOther, {}};
  }
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  // No access rights: the handle only answers questions about the file.
  HANDLE handle =
      CreateFileW(wideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::string resolvedPath(const std::string& path) {
  HANDLE handle =
      CreateFileW(wideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= name.size()) {
    name.assign(length + 1, L'\0');
    length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                       FILE_NAME_NORMALIZED);
  }
  CloseHandle(handle);
  if (length == 0 || length >= name.size()) return path;
  name.resize(length);
  // Without the "\\?\" the system puts in front, as orvlib takes it off.
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    name = L"\\\\" + name.substr(8);
  } else if (name.rfind(L"\\\\?\\", 0) == 0) {
    name = name.substr(4);
  }
  return text::utf16ToUtf8(std::u16string(name.begin(), name.end()));
}

// orvlib opens a container sharing it with no one, for reading too: while this handle reads
// it, orvlib's open fails, and the tool's own reads still pass.
HeldFile::HeldFile(const std::string& path) {
  HANDLE handle = CreateFileW(wideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(handle);
}

HeldFile::~HeldFile() {
  if (held()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void replaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExW(wideName(from).c_str(), wideName(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    throw ToolError(to + ": cannot be replaced (" + systemText(GetLastError()) + ")");
  }
}

std::string libraryPath(const std::string& path, const char* library) {
  const std::wstring name = wideName(path);
  if (name.empty()) return {};
  const int length = static_cast<int>(name.size());
  const UINT codePage = GetACP();
  // UTF-8 as the code page holds every name, and takes neither the flag nor the question.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* const askDefault = utf8 ? nullptr : &usedDefault;
  std::string result;
  const int size =
      WideCharToMultiByte(CP_ACP, flags, name.data(), length, nullptr, 0, nullptr, askDefault);
  if (size > 0) {
    result.assign(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, name.data(), length, result.data(), size, nullptr,
                            askDefault) != size) {
      result.clear();
    }
  }
  // Read back, the name must be the one given.
  bool exact = !result.empty() && !usedDefault;
  if (exact) {
    const int bytes = static_cast<int>(result.size());
    const int back =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, result.data(), bytes, nullptr, 0);
    std::wstring again(static_cast<size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0)
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, result.data(), bytes, again.data(), back);
    exact = again == name;
  }
  if (!exact) {
    throw ToolError(path + ": " + library + " takes file names in the ANSI code page (" +
                    std::to_string(codePage) + "), which cannot hold this one");
  }
  return result;
}

struct Component::State {
  bool entered = false;
};

Component::Component() : state_(std::make_unique<State>()) {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) throw ToolError("cannot start COM (" + text::hresultText(result) + ")");
  state_->entered = true;
}

Component::~Component() {
  if (state_->entered) CoUninitialize();
}

IPellixCom* Component::create() {
  IPellixCom* object = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IPellixCom, reinterpret_cast<void**>(&object));
  if (result == REGDB_E_CLASSNOTREG) {
    throw ToolError("the spectrum component is not registered: run regsvr32 pellix.dll once");
  }
  if (FAILED(result) || object == nullptr) {
    throw ToolError("cannot create a spectrum object (" + text::hresultText(result) + ")");
  }
  return object;
}

BSTR Component::allocString(std::u16string_view text) const {
  return SysAllocStringLen(wide(text.data()), static_cast<UINT>(text.size()));
}

void Component::freeString(BSTR text) const { SysFreeString(text); }

std::u16string Component::stringText(BSTR text) const {
  return text != nullptr
             ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
             : std::u16string();
}

std::u16string Component::takeErrorDescription() const {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description))) text = stringText(description);
  SysFreeString(description);
  info->Release();
  return text;
}

}  // namespace orvtool::platform
