#pragma once
// A time limit for work that may hang (a read that waits on a FIFO, a loop that never ends).
#include <chrono>
#include <functional>
#include <string>

namespace orvtool::test {

// Runs `work` on a thread of its own and waits at most `limit` for it. A call that blocks
// cannot be cancelled, so past the limit the test program ends at once, failing, with `what`
// named, rather than leave the suite waiting. An exception from `work` is thrown here.
void withinTime(std::chrono::seconds limit, const std::string& what,
                const std::function<void()>& work);

}  // namespace orvtool::test
