#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Files that pellix writes (saved SPC files and text exports): the platform's, or a stand-in
// that a test puts around them.
namespace pellix::spc {

class OutputFile {
 public:
  virtual ~OutputFile() = default;  // closes a file that is still open
  // Each answers whether it succeeded; a write succeeds only when it stores every byte.
  virtual bool write(const void* bytes, size_t count) = 0;
  virtual bool flush() = 0;
  virtual bool close() = 0;
};

// Collects what is written in memory: a file made whole before it is written in place, and
// the tests' stand-in for a file.
class MemoryOutputFile final : public OutputFile {
 public:
  bool write(const void* bytes, size_t count) override {
    const auto* from = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), from, from + count);
    return true;
  }
  bool flush() override { return true; }
  bool close() override { return true; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Makes the OutputFile through which pellix writes `file`, a file the platform has opened:
// by default `file` itself (an empty wrapper); a test's stand-in around it.
using OutputWrapper = std::function<std::unique_ptr<OutputFile>(std::unique_ptr<OutputFile> file)>;
std::unique_ptr<OutputFile> wrapOutput(const OutputWrapper& wrapper,
                                       std::unique_ptr<OutputFile> file);

// Creates `path` (8-bit text), or truncates it when it exists, for writing alone with no
// sharing; null when it cannot be. Exports write their files so, in place.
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

// Writes the file `path` whole or not at all, as careful editors save; `produce` writes the
// content (through `wrapper`) and answers whether it succeeded. Symbolic links to the file
// stay links: the file they lead to is written, in its own folder.
// - Replacing: the content goes into a temporary file beside the file (temporaryFileName),
//   created anew, which once every byte is written and flushed takes the old file's mode and,
//   where the process may, its owner and group (on Windows its attributes and ACL), and
//   replaces it in one step.
// - In place, when the file has other hard links (which then see the new content) or its
//   folder does not let this process create or replace files: the content is made in
//   memory, then written over the file, which is cut to its length and flushed; room on the
//   disk is made sure of first, and should a write fail the old bytes are written back.
// On any failure whatever was at `path` stays as it was (in place: once its old bytes are
// written back, which only a second failing write prevents) and no temporary file is left.
// Temporaries that saves of the same file left behind (a process killed during a save) are
// removed first once they are stale: made by a process of this machine that has ended, or
// last written kStaleSeconds ago or more.
bool writeWhole(const std::string& path, const std::function<bool(OutputFile&)>& produce,
                const OutputWrapper& wrapper);

// The name of a save's temporary file beside the file `name`:
// ".<name>.pellix-save-<machine>-<process>-<unique>" (the machine as 8 hex digits, the
// process id in decimal, a number of the save's own as 16 hex digits; names longer than
// kTemporaryNameKept bytes are cut there). No two saves share one, and no name a user gives
// a file by chance (such as "<name>.pellix-save") is taken for one.
struct TemporaryName {
  uint32_t machine = 0;  // machineTag() of the process that made it
  uint32_t process = 0;
  uint64_t unique = 0;
};
inline constexpr size_t kTemporaryNameKept = 120;
inline constexpr int64_t kStaleSeconds = 3600;
std::string temporaryFileName(const std::string& name, const TemporaryName& parts);
// The parts of `fileName` when it names a temporary file of a save of `name`.
std::optional<TemporaryName> parseTemporaryFileName(const std::string& name,
                                                    const std::string& fileName);
// Tells this machine's processes (and their ids' meaning) from those of others that save
// into a shared folder.
uint32_t machineTag();

}  // namespace pellix::spc
