/*
 * Runs work on a second thread while the caller waits on a condition variable with a limit. In
 * time, the thread is joined and its exception, if any, is rethrown; past the limit the whole
 * process ends.
 */
#include "support/watchdog.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace orvtool::test {

void withinTime(std::chrono::seconds limit, const std::string& what,
                const std::function<void()>& work) {
  // Shared with the thread, which may outlive this call when it hangs.
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
  };
  const auto state = std::make_shared<State>();
  // State and work are captured by value, so the thread never refers to the caller's stack.
  std::thread thread([state, work] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->error = error;
    state->done = true;
    state->finished.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->mutex);
  // The predicate also covers work that finished before the wait began.
  if (!state->finished.wait_for(lock, limit, [&] { return state->done; })) {
    std::fprintf(stderr, "FAILED: %s did not end within %lld s; the tests end here\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers, which could wait on the hung thread, hence the
    // flushes by hand.
    std::_Exit(EXIT_FAILURE);
  }
  lock.unlock();
  thread.join();
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace orvtool::test
