#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

// FileImage: the bytes of a whole file in memory. Spectra read from it keep it alive and
// take their Y values from it, so that an open file costs its own size and no more.
namespace pellix::spc {

class FileImage {
 public:
  // Room for `size` bytes, left uninitialised: a read overwrites them at once. Throws
  // std::bad_alloc.
  explicit FileImage(size_t size)
      : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}
  explicit FileImage(std::span<const uint8_t> bytes) : FileImage(bytes.size()) {
    if (!bytes.empty()) std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  }

  uint8_t* data() { return bytes_.get(); }
  std::span<const uint8_t> bytes() const { return {bytes_.get(), size_}; }
  // Keeps the first `size` bytes (a read that stopped early).
  void shrink(size_t size) { size_ = std::min(size, size_); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

}  // namespace pellix::spc
