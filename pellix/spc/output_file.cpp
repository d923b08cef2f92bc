#include "spc/output_file.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/platform.h"
#include "spc/raw_file.h"

namespace pellix::spc {

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr char kTemporaryMark[] = ".pellix-save-";
// Names tried before a save gives up finding a free one.
constexpr int kNameAttempts = 100;

class PlatformOutputFile final : public OutputFile {
 public:
  explicit PlatformOutputFile(RawFile file) : file_(std::move(file)) {}
  ~PlatformOutputFile() override { file_.close(); }

  bool write(const void* bytes, size_t count) override {
    return file_.write(bytes, count) == count;
  }
  bool flush() override { return file_.flush(); }
  bool close() override {
    file_.close();
    return true;
  }

 private:
  RawFile file_;
};

// Writes into a file that a save holds; the save closes it.
class HeldOutputFile final : public OutputFile {
 public:
  explicit HeldOutputFile(platform::File& file) : file_(file) {}

  bool write(const void* bytes, size_t count) override {
    return file_.write(bytes, count) == count;
  }
  bool flush() override { return file_.flush(); }
  bool close() override { return true; }

 private:
  platform::File& file_;
};

std::string hexDigits(uint64_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
  return text;
}

// Reads exactly `digits` lowercase hex digits (any number up to `digits`, for decimal) from
// the front of `text`.
template <typename Number>
bool takeNumber(std::string_view& text, size_t digits, int base, Number& value) {
  const size_t length = base == 16 ? digits : std::min(text.find('-'), text.size());
  if (length == 0 || length > digits || text.size() < length) return false;
  for (const char c : text.substr(0, length)) {
    if (!((c >= '0' && c <= '9') || (base == 16 && c >= 'a' && c <= 'f'))) return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + length, value, base);
  if (error != std::errc() || end != text.data() + length) return false;
  text.remove_prefix(length);
  return true;
}

bool takeDash(std::string_view& text) {
  if (text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return true;
}

// The front of `name` that temporary names carry: not cut inside a UTF-8 sequence.
std::string keptName(const std::string& name) {
  if (name.size() <= kTemporaryNameKept) return name;
  size_t end = kTemporaryNameKept;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// A number of this save's own. Processes that fork share the sequence, but not their ids.
uint64_t nextUnique() {
  static std::atomic<uint64_t> state{[] {
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // The clock alone, then.
    }
    return seed;
  }()};
  // splitmix64 over a counter
  uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ULL) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string newTemporaryPath(const platform::SavePlace& place) {
  return place.folder +
         temporaryFileName(place.name, {machineTag(), platform::processId(), nextUnique()});
}

void removeStaleTemporaries(const platform::SavePlace& place) {
  const uint32_t machine = machineTag();
  for (const std::string& name : platform::namesIn(place.folder)) {
    const std::optional<TemporaryName> parts = parseTemporaryFileName(place.name, name);
    if (!parts) continue;
    const std::string path = place.folder + name;
    const std::optional<int64_t> age = platform::secondsSinceWritten(path);
    if (!age) continue;
    if (*age >= kStaleSeconds ||
        (parts->machine == machine && platform::processEnded(parts->process))) {
      platform::removeFile(path);
    }
  }
}

enum class Outcome { kWritten, kRefused, kFailed };

// Writes the content into a new temporary file and moves that over the file.
Outcome replaceWhole(const platform::SavePlace& place, bool exists,
                     const std::function<bool(OutputFile&)>& produce,
                     const OutputWrapper& wrapper) {
  std::string temporary;
  platform::File file;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kNameAttempts) return Outcome::kFailed;
    temporary = newTemporaryPath(place);
    auto creation = platform::File::Creation::kFailed;
    // Private until it has the old file's mode; a new file is made as any other.
    file = platform::File::createNew(temporary, exists, creation);
    if (creation == platform::File::Creation::kCreated) break;
    if (creation == platform::File::Creation::kRefused) return Outcome::kRefused;
    if (creation == platform::File::Creation::kFailed) return Outcome::kFailed;
  }
  // Every way out but success, exceptions too, takes the temporary file away again.
  struct Discard {
    platform::File& file;
    const std::string& path;
    bool keep = false;
    ~Discard() {
      if (keep) return;
      file.close();
      platform::removeFile(path);
    }
  } discard{file, temporary};

  std::unique_ptr<OutputFile> out = wrapOutput(wrapper, std::make_unique<HeldOutputFile>(file));
  if (out == nullptr) return Outcome::kFailed;
  bool written = produce(*out);
  written = out->close() && written;
  out.reset();
  if (!written) return Outcome::kFailed;
  switch (platform::replaceFile(file, temporary, place.path(), newTemporaryPath(place))) {
    case platform::Replacement::kReplaced:
      // From here nothing may fail: the new content is in place.
      discard.keep = true;
      return Outcome::kWritten;
    case platform::Replacement::kRefused:
      return Outcome::kRefused;
    case platform::Replacement::kFailed:
      break;
  }
  return Outcome::kFailed;
}

// Writes the content over the file itself, which keeps every name and attribute it has.
bool writeInPlace(const std::string& path, const std::function<bool(OutputFile&)>& produce,
                  const OutputWrapper& wrapper) {
  // Made whole first, so that nothing touches the file before the content is there.
  MemoryOutputFile content;
  if (!produce(content)) return false;
  const std::vector<uint8_t>& bytes = content.bytes();

  platform::File file = platform::File::open(path, platform::File::Access::kUpdate);
  if (!file.valid()) return false;
  const std::optional<uint64_t> size = file.size();
  if (!size || *size > std::numeric_limits<size_t>::max()) return false;
  std::vector<uint8_t> old(static_cast<size_t>(*size));
  if (!file.seek(0) || file.read(old.data(), old.size()) != old.size()) return false;
  // Overwritten blocks are the old file's own; only what is added needs room.
  if (bytes.size() > old.size() && !file.reserve(bytes.size())) return false;

  bool written = file.seek(0);
  if (written) {
    std::unique_ptr<OutputFile> out = wrapOutput(wrapper, std::make_unique<HeldOutputFile>(file));
    written = out != nullptr && out->write(bytes.data(), bytes.size()) &&
              file.resize(bytes.size()) && out->flush();
    written = out != nullptr && out->close() && written;
  }
  if (written) return true;
  // The old bytes go back, as far as they can.
  if (file.seek(0) && file.write(old.data(), old.size()) == old.size()) {
    file.resize(old.size());
    file.flush();
  }
  return false;
}

}  // namespace

std::unique_ptr<OutputFile> wrapOutput(const OutputWrapper& wrapper,
                                       std::unique_ptr<OutputFile> file) {
  if (!wrapper || file == nullptr) return file;
  return wrapper(std::move(file));
}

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
                const OutputWrapper& wrapper) {
  const std::optional<platform::SavePlace> place = platform::savePlaceOf(path);
  if (!place) return false;
  const std::optional<platform::FileStatus> status = platform::statusOf(place->path());
  if (!status || status->kind == platform::FileStatus::Kind::kOther) return false;
  const bool exists = status->kind == platform::FileStatus::Kind::kRegular;
  removeStaleTemporaries(*place);
  // Replacing the file would leave its other names with the old content.
  if (exists && status->links > 1) return writeInPlace(place->path(), produce, wrapper);
  switch (replaceWhole(*place, exists, produce, wrapper)) {
    case Outcome::kWritten:
      return true;
    case Outcome::kRefused:
      return exists && writeInPlace(place->path(), produce, wrapper);
    case Outcome::kFailed:
      break;
  }
  return false;
}

std::string temporaryFileName(const std::string& name, const TemporaryName& parts) {
  return "." + keptName(name) + kTemporaryMark + hexDigits(parts.machine, 8) + "-" +
         std::to_string(parts.process) + "-" + hexDigits(parts.unique, 16);
}

std::optional<TemporaryName> parseTemporaryFileName(const std::string& name,
                                                    const std::string& fileName) {
  const std::string prefix = "." + keptName(name) + kTemporaryMark;
  if (fileName.size() <= prefix.size() || fileName.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  std::string_view rest(fileName);
  rest.remove_prefix(prefix.size());
  TemporaryName parts;
  if (!takeNumber(rest, 8, 16, parts.machine) || !takeDash(rest) ||
      !takeNumber(rest, 10, 10, parts.process) || !takeDash(rest) ||
      !takeNumber(rest, 16, 16, parts.unique) || !rest.empty()) {
    return std::nullopt;
  }
  return parts;
}

uint32_t machineTag() {
  // FNV-1a
  static const uint32_t tag = [] {
    uint32_t hash = 2166136261u;
    for (const char c : platform::processSpace())
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }();
  return tag;
}

}  // namespace pellix::spc
