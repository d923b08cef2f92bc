#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "base/exceptions.h"
#include "engine/orv_file.h"
#include "platform/platform.h"

namespace orv::test {

// What the files of one test do wrong, shared by every file opened through one opener.
// Calls are counted from 1 over all those files: reads, and writes together with
// truncations (both change the file).
struct FaultPlan {
  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

  // A full disk: writes store at most this many more bytes. A write that does not fit
  // stores what fits and then fails, as a real one does.
  int64_t writeBudget = kUnlimited;
  int64_t failRead = 0;    // this read fails, moving nothing (0: none)
  int64_t failWrite = 0;   // this write or truncation fails, changing nothing
  int64_t shortRead = 0;   // this read brings half the bytes asked for, as if the file ended there
  int64_t shortWrite = 0;  // this write stores half of its bytes, then fails

  // What happened so far.
  int64_t reads = 0;
  int64_t writes = 0;
  int64_t written = 0;  // bytes stored
  int64_t faults = 0;   // faults delivered

  // Arms a fault at the nth call from now.
  void failReadIn(int64_t n) { failRead = reads + n; }
  void failWriteIn(int64_t n) { failWrite = writes + n; }
  void shortReadIn(int64_t n) { shortRead = reads + n; }
  void shortWriteIn(int64_t n) { shortWrite = writes + n; }
  void clearFaults() {
    writeBudget = kUnlimited;
    failRead = failWrite = shortRead = shortWrite = 0;
  }
};

// Wraps a file and applies a plan's faults to it. Failures are IOException, like the
// platform's own.
class FaultyFile final : public platform::File {
 public:
  FaultyFile(std::unique_ptr<platform::File> real, std::shared_ptr<FaultPlan> plan)
      : real_(std::move(real)), plan_(std::move(plan)) {}

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    FaultPlan& plan = *plan_;
    const int64_t call = ++plan.reads;
    if (call == plan.failRead) fail();
    if (call == plan.shortRead) {
      ++plan.faults;
      return real_->read(position, buffer, length / 2);
    }
    return real_->read(position, buffer, length);
  }

  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    FaultPlan& plan = *plan_;
    const int64_t call = ++plan.writes;
    if (call == plan.failWrite) fail();
    if (call == plan.shortWrite) {
      store(position, buffer, length / 2);
      fail();
    }
    if (plan.writeBudget < length) {
      store(position, buffer, static_cast<int32_t>(plan.writeBudget));
      plan.writeBudget = 0;
      fail("No space left on device");
    }
    if (plan.writeBudget != FaultPlan::kUnlimited) plan.writeBudget -= length;
    store(position, buffer, length);
  }

  int64_t length() override { return real_->length(); }

  void truncate(int64_t length) override {
    FaultPlan& plan = *plan_;
    if (++plan.writes == plan.failWrite) fail();
    real_->truncate(length);
  }

 private:
  [[noreturn]] void fail(const char* text = "Input/output error") {
    ++plan_->faults;
    throw IOException(text);
  }
  void store(int64_t position, const uint8_t* buffer, int32_t length) {
    if (length <= 0) return;
    real_->write(position, buffer, length);
    plan_->written += length;
  }

  std::unique_ptr<platform::File> real_;
  std::shared_ptr<FaultPlan> plan_;
};

// An opener for OrvFile whose files follow one plan; by default over the platform's files.
inline OrvFile::FileOpener faultyOpener(std::shared_ptr<FaultPlan> plan,
                                        OrvFile::FileOpener inner = platform::openFile) {
  return [plan = std::move(plan), inner = std::move(inner)](const char* path, platform::File::Mode mode)
             -> std::unique_ptr<platform::File> { return std::make_unique<FaultyFile>(inner(path, mode), plan); };
}

}  // namespace orv::test
