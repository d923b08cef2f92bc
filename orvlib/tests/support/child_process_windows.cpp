/*
 * Runs a child program through Win32 process handles and reports how it ended. The constructor
 * builds one quoted command line and starts the process; polling, killing and waiting then all
 * work on the process handle kept in the shared Handle. A kill leaves its mark only in the exit
 * code, which wait() reads back to tell a killed child from one that ended by itself.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "unicode/utf.h"

namespace orv::test {

namespace {

// The exit code a killed child gets.
constexpr UINT kKilledExitCode = 0xDEADu;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": error " + std::to_string(GetLastError()));
}

// One argument quoted for the command line as the C runtime splits it: backslashes count
// only before a quote, where they are doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: \" is written
    // as \\\". Before other characters they stay as they are.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

}  // namespace

struct ChildProcess::Handle {
  PROCESS_INFORMATION info{};
  bool ended = false;

  // Also runs when the constructor throws; the handles are still null if no process was started.
  ~Handle() {
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : handle_(std::make_unique<Handle>()) {
  const std::wstring application = program.wstring();
  std::wstring line;
  appendQuoted(line, application);
  for (const std::string& argument : arguments) {
    line += L' ';
    const std::u16string wide = unicode::utf8ToUtf16(argument);
    appendQuoted(line, std::wstring(wide.begin(), wide.end()));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may modify the command line, hence the writable buffer.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &handle_->info)) {
    fail("CreateProcessW");
  }
}

ChildProcess::~ChildProcess() {
  if (!running()) return;
  TerminateProcess(handle_->info.hProcess, kKilledExitCode);
  // TerminateProcess only starts the ending, so wait for it to finish.
  WaitForSingleObject(handle_->info.hProcess, INFINITE);
}

bool ChildProcess::running() {
  if (!handle_->ended)
    handle_->ended = WaitForSingleObject(handle_->info.hProcess, 0) == WAIT_OBJECT_0;
  return !handle_->ended;
}

void ChildProcess::kill() {
  // Fails only for a child that has ended by itself already.
  if (!TerminateProcess(handle_->info.hProcess, kKilledExitCode) && running())
    fail("TerminateProcess");
}

ChildProcess::Ending ChildProcess::wait() {
  if (WaitForSingleObject(handle_->info.hProcess, INFINITE) != WAIT_OBJECT_0)
    fail("WaitForSingleObject");
  handle_->ended = true;
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_->info.hProcess, &code)) fail("GetExitCodeProcess");
  return {code == kKilledExitCode, static_cast<int>(code)};
}

std::filesystem::path programBesideThisOne(const std::string& name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) fail("GetModuleFileNameW");
    // A truncated path returns the full buffer size, so only a smaller length proves it fitted;
    // otherwise 260 grows to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(2 * path.size());
  }
  return std::filesystem::path(path).parent_path() / (name + ".exe");
}

void sleepUntil(std::chrono::steady_clock::time_point moment) {
  std::this_thread::sleep_until(moment);
}

}  // namespace orv::test
