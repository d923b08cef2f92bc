#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/journal_file.h"
#include "platform/platform.h"

// Reading a journal a writer left, and checking it against the container it lies beside,
// before anything is written (the rules R1 to R9 of docs/container-journal.md). The
// container's own bookkeeping replays the changes found (engine/recovery.cpp).
namespace orv::journal {

// A BEFORE image: the range, where the bytes it held lie in the journal, the sums of what was
// about to be written there, and how many changes come before it.
struct Image {
  int64_t offset = 0;
  int32_t length = 0;
  bool wasDurable = false;
  int64_t bytesAt = 0;
  std::vector<uint32_t> after;
  size_t changesBefore = 0;
};

// An entry that changes the state (every kind but BEFORE and the starting state's).
struct Change {
  Type type = Type::kSealed;
  std::vector<uint8_t> payload;
  bool proven = false;  // its bytes are in the file as they were right after it
  // A rewrite or a removal: the images just before it are exactly of what it overwrote.
  bool imaged = false;
};

// Ranges of a file read from the journal in place of the file's own bytes.
class Overlay {
 public:
  // Over whatever the overlay held there.
  void put(int64_t offset, int64_t length, int64_t bytesAt);
  bool empty() const { return segments_.empty(); }
  // `length` bytes at `position`: those of `base`, and in the overlay's ranges those of
  // `journal`. Fewer where `base` ends.
  int32_t read(platform::File& base, platform::File& journal, int64_t position, uint8_t* to,
               int32_t length) const;
  // The ranges, for writing them back: offset, length, where they lie in the journal.
  struct Range {
    int64_t offset, length, bytesAt;
  };
  std::vector<Range> ranges() const;

 private:
  struct Segment {
    int64_t length;
    int64_t bytesAt;
  };
  std::map<int64_t, Segment> segments_;
};

// The container seen with an overlay, for reading only. It holds both files.
class OverlaidFile final : public platform::File {
 public:
  OverlaidFile(std::unique_ptr<platform::File> container, std::unique_ptr<platform::File> journal,
               Overlay overlay)
      : container_(std::move(container)), journal_(std::move(journal)), overlay_(std::move(overlay)) {}
  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    return overlay_.read(*container_, *journal_, position, buffer, length);
  }
  void write(int64_t, const uint8_t*, int32_t) override { readOnly(); }
  int64_t length() override { return container_->length(); }
  void truncate(int64_t) override { readOnly(); }
  void sync() override {}
  void reserve(int64_t) override {}
  platform::FileIdentity identity() override { return container_->identity(); }

 private:
  [[noreturn]] static void readOnly();
  std::unique_ptr<platform::File> container_;
  std::unique_ptr<platform::File> journal_;
  Overlay overlay_;
};

// The starting state as a file, for an ordinary open to read: its header and everything from
// the end of its records on from memory, the records themselves from the container.
class BaseView final : public platform::File {
 public:
  BaseView(platform::File& container, const std::vector<uint8_t>& header, int64_t tailOffset,
           const std::vector<uint8_t>& tail)
      : container_(container), header_(header), tailOffset_(tailOffset), tail_(tail) {}
  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override;
  void write(int64_t, const uint8_t*, int32_t) override;
  int64_t length() override { return tailOffset_ + static_cast<int64_t>(tail_.size()); }
  void truncate(int64_t) override;
  void sync() override {}
  void reserve(int64_t) override {}
  platform::FileIdentity identity() override { return container_.identity(); }

 private:
  platform::File& container_;
  const std::vector<uint8_t>& header_;
  int64_t tailOffset_;
  const std::vector<uint8_t>& tail_;
};

struct Scan {
  enum class Outcome {
    kPassOver,    // R1: cut short before the container was touched
    kNotAJournal, // R2: some other file
    kForeign,     // R3: not this container's
    kCommitted,   // R4: its close committed
    kRecover,
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  Outcome outcome = Outcome::kPassOver;
  FileHeader header;
  std::vector<uint8_t> baseHeader;
  int64_t tailOffset = 0;
  std::vector<uint8_t> tail;
  std::vector<Change> changes;
  std::vector<Image> images;
  int64_t end = 0;               // where the complete entries end
  size_t lastRemoved = kNone;    // the last REMOVED among the changes
  // The first change whose bytes are read: the last removal vouches for those before it.
  size_t firstRead() const { return lastRemoved == kNone ? 0 : lastRemoved + 1; }
  // A create stopped after its journal, before it emptied the older file it replaces (R3).
  bool createNotYetEmptied = false;
};

// Reads the journal and checks it against the container (R1 to R4); to recover, also proves
// each change against the container's bytes as they were right after it (R5, R9).
Scan scanJournal(platform::File& journal, platform::File& container);

// R7: the images of writes the first `applied` changes do not account for (written after the
// last removal, and not those of an applied rewrite or removal), in journal order.
std::vector<const Image*> imagesUnderWay(const Scan& scan, size_t applied);
// Whether those images hold, below `recordsEnd`, what the container has there or was about
// to get.
bool imagesFit(const Scan& scan, const std::vector<const Image*>& pending, size_t applied,
               int64_t recordsEnd, platform::File& container, platform::File& journal);
// What they put back below `recordsEnd`: the earliest of them at each byte.
Overlay rollback(const std::vector<const Image*>& pending, int64_t recordsEnd);

}  // namespace orv::journal
