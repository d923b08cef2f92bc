/*
 * Runs a program with its error stream on a pipe or pseudo-terminal and collects what it writes
 * there. The channel is opened first, the child gets the writing end as its standard error, and
 * the parent reads until that end is closed, then collects the exit status. Failing to open or
 * spawn gives a status of -1 and no text, not an empty optional.
 */
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/terminal.h"

extern char** environ;

namespace orvtool::test {

namespace {

// Both ends of a pipe or a pseudo-terminal; closed when it goes.
struct Channel {
  // -1 marks an end that is not open, which the destructor skips.
  int reader = -1;
  int writer = -1;
  ~Channel() {
    if (reader >= 0) close(reader);
    if (writer >= 0) close(writer);
  }
};

bool openChannel(Channel& channel, ErrorStream stream, int columns) {
  if (stream == ErrorStream::kTerminal) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    // The reader is the controlling side; the program gets the writer, the side that behaves as a
    // terminal.
    return openpty(&channel.reader, &channel.writer, nullptr, nullptr, &size) == 0;
  }
  int ends[2];
  if (pipe(ends) != 0) return false;
  channel.reader = ends[0];
  channel.writer = ends[1];
  return true;
}

}  // namespace

std::optional<ErrorsSeen> runWithErrorsOn(ErrorStream stream, int columns,
                                          const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment) {
  const std::string path =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / program).string();
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The child gets this process's settings followed by the added ones. The pointers are borrowed,
  // so the strings must stay alive until the spawn.
  for (char** setting = environ; *setting != nullptr; ++setting) envp.push_back(*setting);
  for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);

  Channel channel;
  ErrorsSeen seen;
  if (!openChannel(channel, stream, columns)) return seen;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The actions run in the child in the order added, so the writer must be duplicated before it is
  // closed.
  posix_spawn_file_actions_adddup2(&actions, channel.writer, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel.reader);
  posix_spawn_file_actions_addclose(&actions, channel.writer);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return seen;
  // While the parent held a writing end of its own, the pipe would never read as ended and the
  // loop below would wait forever. The -1 keeps the destructor from closing it twice.
  close(channel.writer);
  channel.writer = -1;
  // Until the program has closed its end: a pipe then reads as ended, a terminal fails (EIO).
  char buffer[4096];
  // Reading comes before waitpid: a child that fills the pipe would block, and never exit, if
  // nobody read.
  for (;;) {
    const ssize_t got = read(channel.reader, buffer, sizeof buffer);
    if (got > 0) {
      seen.text.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  int status = 0;
  // A child ended by a signal leaves the status at -1, with the text read so far kept.
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) seen.status = WEXITSTATUS(status);
  return seen;
}

}  // namespace orvtool::test
