#pragma once

#include <memory>

#include "api/exceptions.h"
#include "platform/platform.h"

namespace orv::test {

// Wraps a real file and fails every write once its budget of written bytes is spent, as a
// full disk would (a write that does not fit stores nothing).
class FaultyFile final : public platform::File {
 public:
  FaultyFile(std::unique_ptr<platform::File> real, std::shared_ptr<int64_t> budget)
      : real_(std::move(real)), budget_(std::move(budget)) {}

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    return real_->read(position, buffer, length);
  }
  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    if (*budget_ < length) throw IOException("No space left on device");
    *budget_ -= length;
    real_->write(position, buffer, length);
  }
  int64_t length() override { return real_->length(); }
  void truncate(int64_t length) override { real_->truncate(length); }

 private:
  std::unique_ptr<platform::File> real_;
  std::shared_ptr<int64_t> budget_;
};

// An opener for OrvFile whose files share one write budget.
inline auto faultyOpener(std::shared_ptr<int64_t> budget) {
  return [budget](const char* path, platform::File::Mode mode) -> std::unique_ptr<platform::File> {
    return std::make_unique<FaultyFile>(platform::openFile(path, mode), budget);
  };
}

}  // namespace orv::test
