#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Files that pellix writes (saved SPC files and text exports): the platform's, through
// RawFile, or a stand-in that a test puts in their place.
namespace pellix::spc {

class OutputFile {
 public:
  virtual ~OutputFile() = default;  // closes a file that is still open
  // Each answers whether it succeeded; a write succeeds only when it stores every byte.
  virtual bool write(const void* bytes, size_t count) = 0;
  virtual bool flush() = 0;
  virtual bool close() = 0;
};

// Creates `path` (8-bit text), or truncates it when it exists, for writing alone with no
// sharing; null when it cannot be.
using OutputOpener = std::function<std::unique_ptr<OutputFile>(const std::string& path)>;

// The platform's opener.
std::unique_ptr<OutputFile> openOutputFile(const std::string& path);

// Gathers small writes into blocks of 64 KiB. The first failing write is remembered and
// every later one skipped, so a writer checks once, at the end.
class BufferedOutput {
 public:
  explicit BufferedOutput(OutputFile& file);

  void put(const void* bytes, size_t count);
  // Room for `count` bytes (at most 64 KiB) at the end of what is gathered, for text made
  // in place; commit() then takes the bytes written there.
  char* room(size_t count) {
    if (buffer_.size() - used_ < count) drain();
    return reinterpret_cast<char*>(buffer_.data() + used_);
  }
  void commit(size_t count) {
    used_ += count;
    if (used_ == buffer_.size()) drain();
  }
  // Writes what is gathered and flushes the file; whether every write so far succeeded.
  bool finish();
  bool failed() const { return failed_; }

 private:
  void drain();

  OutputFile& file_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Writes the file `path` whole or not at all: `produce` writes it into a temporary file
// beside `path` (the same name with kTemporarySuffix), which replaces `path` once every
// byte is written and flushed and the file is closed. On any failure the temporary file
// is removed and whatever was at `path` stays as it was.
inline constexpr char kTemporarySuffix[] = ".pellix-save";
bool writeWhole(const std::string& path, const std::function<bool(OutputFile&)>& produce,
                const OutputOpener& opener);

}  // namespace pellix::spc
