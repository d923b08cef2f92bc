#include "spc/output_file.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "spc/raw_file.h"

namespace pellix::spc {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

class PlatformOutputFile final : public OutputFile {
 public:
  explicit PlatformOutputFile(RawFile file) : file_(std::move(file)) {}
  ~PlatformOutputFile() override { file_.close(); }

  bool write(const void* bytes, size_t count) override { return file_.write(bytes, count) == count; }
  bool flush() override { return file_.flush(); }
  bool close() override {
    file_.close();
    return true;
  }

 private:
  RawFile file_;
};

}  // namespace

std::unique_ptr<OutputFile> openOutputFile(const std::string& path) {
  RawFile file;
  if (!file.open(path, RawFile::Access::kWrite)) return nullptr;
  return std::make_unique<PlatformOutputFile>(std::move(file));
}

BufferedOutput::BufferedOutput(OutputFile& file) : file_(file), buffer_(kBlockSize) {}

void BufferedOutput::put(const void* bytes, size_t count) {
  if (failed_) return;
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    if (used_ == 0 && count >= buffer_.size()) {
      // Whole blocks go out without a copy.
      failed_ = !file_.write(from, count);
      return;
    }
    const size_t taken = std::min(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, from, taken);
    used_ += taken;
    from += taken;
    count -= taken;
    if (used_ == buffer_.size()) drain();
    if (failed_) return;
  }
}

void BufferedOutput::drain() {
  if (!failed_ && used_ > 0) failed_ = !file_.write(buffer_.data(), used_);
  used_ = 0;
}

bool BufferedOutput::finish() {
  drain();
  if (!failed_) failed_ = !file_.flush();
  return !failed_;
}

bool writeWhole(const std::string& path, const std::function<bool(OutputFile&)>& produce,
                const OutputOpener& opener) {
  const std::string temporary = path + kTemporarySuffix;
  std::unique_ptr<OutputFile> file = opener(temporary);
  if (file == nullptr) return false;
  bool written = false;
  try {
    written = produce(*file);
  } catch (...) {
    file.reset();
    platform::removeFile(temporary);
    throw;
  }
  written = file->close() && written;
  file.reset();
  if (written && platform::replaceFile(temporary, path)) return true;
  platform::removeFile(temporary);
  return false;
}

}  // namespace pellix::spc
