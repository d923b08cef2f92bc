#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

extern char** environ;

namespace orv::test {

namespace {

[[noreturn]] void fail(const char* what, int error) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

}  // namespace

struct ChildProcess::Handle {
  pid_t pid = -1;
  bool ended = false;
  int status = 0;

  // Takes the status of an ended child; whether it has ended.
  bool reap(int options) {
    if (ended) return true;
    for (;;) {
      const pid_t got = ::waitpid(pid, &status, options);
      if (got == pid) return ended = true;
      if (got == 0) return false;
      if (errno != EINTR) fail("waitpid", errno);
    }
  }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : handle_(std::make_unique<Handle>()) {
  std::string path = program.string();
  std::vector<std::string> texts{path};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int error =
      ::posix_spawn(&handle_->pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) fail(("posix_spawn " + path).c_str(), error);
}

ChildProcess::~ChildProcess() {
  if (handle_->ended) return;
  ::kill(handle_->pid, SIGKILL);
  try {
    handle_->reap(0);
  } catch (...) {
  }
}

bool ChildProcess::running() { return !handle_->reap(WNOHANG); }

void ChildProcess::kill() {
  // A child that has ended but is not yet reaped is a zombie: the signal does nothing to it.
  if (handle_->ended) return;
  if (::kill(handle_->pid, SIGKILL) != 0) fail("kill", errno);
}

ChildProcess::Ending ChildProcess::wait() {
  handle_->reap(0);
  const int status = handle_->status;
  if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, 128 + WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

std::filesystem::path programBesideThisOne(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

void sleepUntil(std::chrono::steady_clock::time_point moment) {
  // Timers of this process may fire up to 50 us late by default, to be grouped with others.
  static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)precise;
  std::this_thread::sleep_until(moment);
}

}  // namespace orv::test
