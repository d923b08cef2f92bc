#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

// The journal beside a container that an open container keeps while it differs from what
// its file last held: the state to start from, then one entry per change, in call order.
// docs/container-journal.md has the layout and the recovery.
namespace orv::journal {

enum class Type : uint32_t {
  kCommitted = 1,      // the 504 header bytes of the starting state
  kCommittedTail = 2,  // int64 offset, bytes: the starting state from its subfile table on
  kSealed = 3,         // the starting state is complete
  kAppended = 4,       // a record appended (RecordEntry)
  kBefore = 5,         // int64 offset, bytes: container bytes before an in-place write
  kRewritten = 6,      // a record written over another (RecordEntry)
  kDeleted = 7,        // RemovalEntry: the range is gone, the records behind moved down
  kKept = 8,           // RemovalEntry: only the range is left, at the front
  kHeaderBlock = 9,    // the header data block's bytes
};

constexpr int32_t kPieceSize = 1 << 20;  // bytes of one kCommittedTail or kBefore entry at most
constexpr int32_t kFileHeaderSize = 24;
constexpr int32_t kEntryOverhead = 16;  // type, length, checksum

inline std::string pathFor(const std::string& container) { return container + "-journal"; }

struct RecordEntry {
  int32_t index = 0;
  double tValue = 0.0;
  int64_t offset = 0;
  int32_t length = 0;
  uint32_t checksum = 0;  // Adler-32 of the record's bytes
};
struct RangeEntry {
  int32_t first = 0, last = 0;
};
// A removal: its range, and where the range lay in the file before it.
struct RemovalEntry {
  RangeEntry range;
  int64_t start = 0, end = 0;
};
struct PieceEntry {
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct Entry {
  Type type = Type::kSealed;
  std::vector<uint8_t> payload;
  int64_t payloadPosition = 0;  // where the payload lies in the journal

  RecordEntry record() const;
  RemovalEntry removal() const;
  PieceEntry piece() const;
};

// Writes a journal. Each entry goes out in one write; nothing is flushed unless asked.
class Writer {
 public:
  // Starts the file with its header (not flushed).
  explicit Writer(std::unique_ptr<platform::File> file);

  void add(Type type, const uint8_t* payload, int32_t length);
  void addRecord(Type type, const RecordEntry& record);
  void addRemoval(Type type, RangeEntry range, int64_t start, int64_t end);
  // A kCommittedTail or kBefore entry.
  void addPiece(Type type, int64_t offset, const uint8_t* bytes, int32_t length);
  void sync() { file_->sync(); }
  // Room for `bytes` more of entries, held in steps so that most entries need none.
  void reserve(int64_t bytes);
  int64_t size() const { return end_; }

 private:
  std::unique_ptr<platform::File> file_;
  int64_t end_ = 0;
  int64_t reserved_ = 0;
  std::vector<uint8_t> buffer_;
};

// The complete entries of a journal in order: a header that is not a journal's, an entry
// cut short or one whose checksum does not match ends them.
class Reader {
 public:
  explicit Reader(platform::File& file);
  bool valid() const { return valid_; }
  bool next(Entry& entry);

 private:
  platform::File& file_;
  int64_t position_ = kFileHeaderSize;
  int64_t length_ = 0;
  bool valid_ = false;
};

}  // namespace orv::journal
