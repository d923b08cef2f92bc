#pragma once
// Numbered jobs run on a few threads while one consumer takes their results in job order.
// Each thread makes its own worker, on itself, and runs its share of the jobs with it in
// order: job j goes to thread `affinity(j) % threads`, so jobs of one affinity run one after
// another on one thread. The worker is destroyed on the thread that made it. Results that
// wait to be taken are bounded in number and in cost, so memory does not grow with the job
// count; the next job to be taken always starts, however costly. A thread held back waits
// until half the window is free, so that threads and consumer seldom wake each other.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvtool {

struct WorkWindow {
  size_t jobs = 64;                   // started and not yet taken
  int64_t cost = int64_t{256} << 20;  // their summed cost (bytes, say)
};

template <typename Result>
class OrderedWork {
 public:
  using Worker = std::function<Result(size_t job)>;

  // Jobs first..end-1. What `makeWorker` throws, each of that thread's jobs throws.
  OrderedWork(size_t first, size_t end, int threads, WorkWindow window,
              const std::function<size_t(size_t job)>& affinity,
              std::function<int64_t(size_t job)> cost, std::function<Worker()> makeWorker)
      : first_(first),
        next_(first),
        costLimit_(window.cost),
        cost_(std::move(cost)),
        makeWorker_(std::move(makeWorker)),
        slots_(window.jobs < 1 ? 1 : window.jobs) {
    const auto count = static_cast<size_t>(threads < 1 ? 1 : threads);
    std::vector<std::vector<size_t>> shares(count);
    for (size_t job = first; job < end; ++job) shares[affinity(job) % count].push_back(job);
    threads_.reserve(count);
    gates_.reserve(count);
    try {
      for (std::vector<size_t>& share : shares) {
        if (share.empty()) continue;
        Gate& gate = *gates_.emplace_back(std::make_unique<Gate>());
        threads_.emplace_back([this, &gate, jobs = std::move(share)] { run(jobs, gate); });
      }
    } catch (...) {
      stop();
      throw;
    }
  }
  ~OrderedWork() { stop(); }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The next job's result, once it is there; rethrows what the job threw.
  Result take() {
    std::unique_lock lock(mutex_);
    Slot& slot = slotOf(next_);
    if (!slot.done) {
      consumerWaits_ = true;
      done_.wait(lock, [&] { return slot.done; });
      consumerWaits_ = false;
    }
    slot.done = false;
    inFlight_ -= slot.cost;
    ++next_;
    std::optional<Result> result = std::exchange(slot.result, std::nullopt);
    const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
    for (const std::unique_ptr<Gate>& gate : gates_) {
      if (gate->held && resumes(gate->job, gate->cost)) gate->open.notify_one();
    }
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    int64_t cost = 0;
    bool done = false;
  };

  // Where a thread waits while its next job may not start.
  struct Gate {
    std::condition_variable open;
    bool held = false;
    size_t job = 0;
    int64_t cost = 0;
  };

  bool starts(size_t job, int64_t cost) const {
    return job == next_ || (job < next_ + slots_.size() && inFlight_ + cost <= costLimit_);
  }
  bool resumes(size_t job, int64_t cost) const {
    return job == next_ || (job < next_ + slots_.size() / 2 && inFlight_ + cost <= costLimit_ / 2);
  }

  void run(const std::vector<size_t>& jobs, Gate& gate) {
    Worker worker;
    std::exception_ptr unmade;
    try {
      worker = makeWorker_();
    } catch (...) {
      unmade = std::current_exception();
    }
    for (const size_t job : jobs) {
      const int64_t cost = cost_(job);
      {
        std::unique_lock lock(mutex_);
        if (!stopping_ && !starts(job, cost)) {
          gate.held = true;
          gate.job = job;
          gate.cost = cost;
          gate.open.wait(lock, [&] { return stopping_ || resumes(job, cost); });
          gate.held = false;
        }
        if (stopping_) return;
        inFlight_ += cost;
      }
      std::optional<Result> result;
      std::exception_ptr failure = unmade;
      if (!failure) {
        try {
          result.emplace(worker(job));
        } catch (...) {
          failure = std::current_exception();
        }
      }
      bool awaited = false;
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slotOf(job);
        slot.result = std::move(result);
        slot.failure = failure;
        slot.cost = cost;
        slot.done = true;
        awaited = consumerWaits_ && job == next_;
      }
      if (awaited) done_.notify_one();
    }
  }

  // Only jobs within the window of the next one run, so a slot is free again by the time a
  // later job needs it.
  Slot& slotOf(size_t job) { return slots_[(job - first_) % slots_.size()]; }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const std::unique_ptr<Gate>& gate : gates_) gate->open.notify_one();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const size_t first_;
  size_t next_;
  const int64_t costLimit_;
  const std::function<int64_t(size_t)> cost_;
  const std::function<Worker()> makeWorker_;
  std::vector<Slot> slots_;
  int64_t inFlight_ = 0;
  bool stopping_ = false;
  bool consumerWaits_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<Gate>> gates_;
  std::vector<std::thread> threads_;
};

}  // namespace orvtool
