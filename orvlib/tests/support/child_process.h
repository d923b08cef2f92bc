#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Another program run by a test, which the test may kill at any moment. One source file per
// platform implements it. Failures to start, kill or wait throw std::runtime_error.
namespace orv::test {

class ChildProcess {
 public:
  struct Ending {
    bool killed;   // ended by kill()
    int exitCode;  // its own exit status otherwise
  };

  // Starts `program` with `arguments` (UTF-8), sharing this process's standard streams.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  ~ChildProcess();  // kills and waits for a child that is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether it has not ended yet; never blocks.
  bool running();
  // Ends it at once (SIGKILL, TerminateProcess); nothing once it has ended by itself.
  void kill();
  // Waits until it has ended.
  Ending wait();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// The program `name` in the folder of the running program (with the platform's suffix).
std::filesystem::path programBesideThisOne(const std::string& name);

// Sleeps until `moment`, waking as close after it as the system allows: a kill moment is a
// matter of microseconds.
void sleepUntil(std::chrono::steady_clock::time_point moment);

}  // namespace orv::test
