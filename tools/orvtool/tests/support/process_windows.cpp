/*
 * Starts a neighbouring program with CreateProcessW and blocks until it ends, with no time limit.
 */
#include <windows.h>

#include "support/process.h"

namespace orvtool::test {

namespace {

std::wstring wide(const std::string& text) {
  // The first call only measures. The size is passed explicitly, so no terminator is counted, and
  // empty text gives an empty result.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
  return result;
}

// The folder of the running program, with its last separator.
std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // The + 1 keeps the separator, so a file name can be appended directly: C:\\t\\a.exe gives
  // C:\\t\\.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring path = programFolder() + wide(program);
  // Each argument quoted; the tests' arguments hold no quotes.
  std::wstring line = L"\"" + path + L"\"";
  for (const std::string& argument : arguments) line += L" \"" + wide(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  // The status must be read before the process handle is closed below.
  const BOOL exited = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exited ? static_cast<int>(status) : -1;
}

}  // namespace orvtool::test
