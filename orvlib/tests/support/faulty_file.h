#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/exceptions.h"
#include "engine/orv_file.h"
#include "platform/platform.h"

namespace orv::test {

// What the files of one test do wrong, shared by every file opened through one opener.
// Calls are counted from 1 over all those files: reads, and writes together with
// truncations and reservations (all change the file).
struct FaultPlan {
  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

  // A full disk: the files may take this many more bytes of it. Writing over bytes a file
  // has, or has room held for, takes none; growing it or holding room takes what it adds.
  // A write that does not fit stores what fits and then fails, as a real one does.
  int64_t writeBudget = kUnlimited;
  int64_t failRead = 0;        // this read fails, moving nothing (0: none)
  int64_t failWrite = 0;       // this write or truncation fails, changing nothing
  int64_t failWritesFrom = 0;  // this one and every later one fail (0: none)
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
    failRead = failWrite = failWritesFrom = shortRead = shortWrite = 0;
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
    if (failsAt(call)) fail();
    if (call == plan.shortWrite) {
      store(position, buffer, length / 2);
      fail();
    }
    const int64_t grows = std::max<int64_t>(0, position + length - room());
    if (plan.writeBudget < grows) {
      store(position, buffer,
            static_cast<int32_t>(std::max<int64_t>(0, room() + plan.writeBudget - position)));
      plan.writeBudget = 0;
      fail("No space left on device");
    }
    if (plan.writeBudget != FaultPlan::kUnlimited) plan.writeBudget -= grows;
    store(position, buffer, length);
  }

  int64_t length() override { return real_->length(); }

  void truncate(int64_t length) override {
    FaultPlan& plan = *plan_;
    if (failsAt(++plan.writes)) fail();
    const int64_t grows = std::max<int64_t>(0, length - room());
    if (plan.writeBudget < grows) fail("No space left on device");
    if (plan.writeBudget != FaultPlan::kUnlimited) plan.writeBudget -= grows;
    // Cutting the file gives back what lay beyond, room held there too.
    if (length < room() && plan.writeBudget != FaultPlan::kUnlimited)
      plan.writeBudget += room() - length;
    real_->truncate(length);
    held_ = length;
  }

  void sync() override { real_->sync(); }
  platform::FileIdentity identity() override { return real_->identity(); }

  void reserve(int64_t length) override {
    FaultPlan& plan = *plan_;
    if (failsAt(++plan.writes)) fail();
    const int64_t grows = std::max<int64_t>(0, length - room());
    if (plan.writeBudget < grows) fail("No space left on device");
    if (plan.writeBudget != FaultPlan::kUnlimited) plan.writeBudget -= grows;
    real_->reserve(length);
    held_ = std::max(held_, length);
  }

 private:
  bool failsAt(int64_t call) const {
    return call == plan_->failWrite ||
           (plan_->failWritesFrom != 0 && call >= plan_->failWritesFrom);
  }
  [[noreturn]] void fail(const char* text = "Input/output error") {
    ++plan_->faults;
    throw IOException(text);
  }
  void store(int64_t position, const uint8_t* buffer, int32_t length) {
    if (length <= 0) return;
    real_->write(position, buffer, length);
    plan_->written += length;
  }

  // The bytes of the disk the file takes: its length, or the room held for it.
  int64_t room() { return std::max(held_, real_->length()); }

  std::unique_ptr<platform::File> real_;
  std::shared_ptr<FaultPlan> plan_;
  int64_t held_ = 0;
};

// Files that all follow one plan; by default over the platform's files.
class FaultyFileSystem final : public platform::FileSystem {
 public:
  FaultyFileSystem(std::shared_ptr<FaultPlan> plan, std::shared_ptr<platform::FileSystem> inner)
      : plan_(std::move(plan)), inner_(std::move(inner)) {}
  std::unique_ptr<platform::File> open(const char* path, platform::File::Mode mode) override {
    return std::make_unique<FaultyFile>(inner_->open(path, mode), plan_);
  }
  bool exists(const char* path) override { return inner_->exists(path); }
  // A removal changes the disk too: it counts, and fails, as a write.
  void remove(const char* path) override {
    const int64_t call = ++plan_->writes;
    if (call == plan_->failWrite || (plan_->failWritesFrom != 0 && call >= plan_->failWritesFrom)) {
      ++plan_->faults;
      throw IOException("Input/output error");
    }
    inner_->remove(path);
  }
  void syncFolder(const char* path) override { inner_->syncFolder(path); }
  std::string resolve(const char* path) override { return inner_->resolve(path); }

 private:
  std::shared_ptr<FaultPlan> plan_;
  std::shared_ptr<platform::FileSystem> inner_;
};

inline std::shared_ptr<platform::FileSystem> faultyFiles(
    std::shared_ptr<FaultPlan> plan,
    std::shared_ptr<platform::FileSystem> inner = platform::systemFileSystem()) {
  return std::make_shared<FaultyFileSystem>(std::move(plan), std::move(inner));
}

}  // namespace orv::test
