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
  // Fills `into`: a new Result, or one given back, whose room it may use again.
  using Worker = std::function<void(size_t job, Result& into)>;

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

  // The next job's result, once it is there; rethrows what the job threw. The results that
  // are there already are taken together, with one lock.
  Result take() {
    if (readyAt_ == ready_.size()) collect();
    Taken& taken = ready_[readyAt_++];
    if (taken.failure) std::rethrow_exception(std::exchange(taken.failure, nullptr));
    return std::move(*taken.result);
  }

  // A result used up, whose room a later job fills.
  void giveBack(Result&& spent) { spent_.push_back(std::move(spent)); }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    int64_t cost = 0;
    bool done = false;
  };
  struct Taken {
    std::optional<Result> result;
    std::exception_ptr failure;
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

  void collect() {
    ready_.clear();
    readyAt_ = 0;
    std::unique_lock lock(mutex_);
    if (!slotOf(next_).done) {
      consumerWaits_ = true;
      done_.wait(lock, [&] { return slotOf(next_).done; });
      consumerWaits_ = false;
    }
    while (ready_.size() < slots_.size() && slotOf(next_).done) {
      Slot& slot = slotOf(next_);
      ready_.push_back(
          {std::exchange(slot.result, std::nullopt), std::exchange(slot.failure, nullptr)});
      slot.done = false;
      inFlight_ -= slot.cost;
      ++next_;
    }
    for (Result& spent : spent_) spare_.push_back(std::move(spent));
    spent_.clear();
    for (const std::unique_ptr<Gate>& gate : gates_) {
      if (gate->held && resumes(gate->job, gate->cost)) gate->open.notify_one();
    }
  }

  // A job's end and the next one's start take one lock.
  void run(const std::vector<size_t>& jobs, Gate& gate) {
    Worker worker;
    std::exception_ptr unmade;
    try {
      worker = makeWorker_();
    } catch (...) {
      unmade = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    for (const size_t job : jobs) {
      const int64_t cost = cost_(job);
      if (!stopping_ && !starts(job, cost)) {
        gate.held = true;
        gate.job = job;
        gate.cost = cost;
        gate.open.wait(lock, [&] { return stopping_ || resumes(job, cost); });
        gate.held = false;
      }
      if (stopping_) return;
      inFlight_ += cost;
      Result into;
      if (!spare_.empty()) {
        into = std::move(spare_.back());
        spare_.pop_back();
      }
      lock.unlock();
      std::exception_ptr failure = unmade;
      if (!failure) {
        try {
          worker(job, into);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      lock.lock();
      Slot& slot = slotOf(job);
      if (!failure) slot.result.emplace(std::move(into));
      slot.failure = failure;
      slot.cost = cost;
      slot.done = true;
      if (consumerWaits_ && job == next_) done_.notify_one();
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
  std::vector<Result> spare_;
  int64_t inFlight_ = 0;
  bool stopping_ = false;
  bool consumerWaits_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<Gate>> gates_;
  std::vector<std::thread> threads_;
  // The consumer's own: results taken and not yet handed out, results given back.
  std::vector<Taken> ready_;
  size_t readyAt_ = 0;
  std::vector<Result> spent_;
};

}  // namespace orvtool
