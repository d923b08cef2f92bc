#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "spc/output_file.h"

// Stand-ins for the files that pellix writes.
namespace pellix::test {

using MemoryOutput = spc::MemoryOutputFile;

// Wraps a real file and, once its budget of bytes is spent, stores only what still fits and
// fails, as a full disk does.
class FaultyOutput final : public spc::OutputFile {
 public:
  FaultyOutput(std::unique_ptr<spc::OutputFile> real, std::shared_ptr<int64_t> budget)
      : real_(std::move(real)), budget_(std::move(budget)) {}

  bool write(const void* bytes, size_t count) override {
    const auto fits =
        static_cast<size_t>(std::clamp<int64_t>(*budget_, 0, static_cast<int64_t>(count)));
    *budget_ -= static_cast<int64_t>(fits);
    if (fits > 0 && !real_->write(bytes, fits)) return false;
    return fits == count;
  }
  bool flush() override { return real_->flush(); }
  bool close() override { return real_->close(); }

 private:
  std::unique_ptr<spc::OutputFile> real_;
  std::shared_ptr<int64_t> budget_;
};

// A wrapper whose files share one budget of bytes.
inline spc::OutputWrapper faultyOutput(std::shared_ptr<int64_t> budget) {
  return [budget](std::unique_ptr<spc::OutputFile> real) -> std::unique_ptr<spc::OutputFile> {
    return std::make_unique<FaultyOutput>(std::move(real), budget);
  };
}

}  // namespace pellix::test
