#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/journal_file.h"
#include "platform/platform.h"

namespace orv {

// The journal of a container being changed: it owns the journal file and keeps the order of
// writes and flushes that makes any crash recoverable (the rules W1 to W7 of
// docs/container-journal.md), and it commits a close.
class ChangeJournal {
 public:
  // The starting state as the journal holds it: the header, and the bytes from the end of the
  // records on (`tailPiece` gives them piece by piece, into a buffer of kPieceSize).
  struct Base {
    journal::FileHeader header;
    const uint8_t* containerHeader = nullptr;
    int64_t tailOffset = 0, tailLength = 0;
    std::function<void(int64_t offset, uint8_t* to, int32_t length)> tailPiece;
  };

  // W1: writes the starting state and its seal, and flushes the journal and its name.
  static std::unique_ptr<ChangeJournal> begin(platform::FileSystem& files, const std::string& path,
                                              const Base& base);
  // Goes on with the journal a recovery read, after its last complete entry at `end`.
  static std::unique_ptr<ChangeJournal> resume(platform::FileSystem& files, const std::string& path,
                                               int64_t end);

  // W2: after the record is in the file.
  void appended(const journal::RecordEntry& record);
  // W3, W4: the bytes a write is about to overwrite at `offset` (`old`) and what it will put
  // there (`next`), at most kPieceSize; `wasDurable` when the old bytes were on the disk.
  void before(int64_t offset, const uint8_t* old, const uint8_t* next, int32_t length,
              bool wasDurable);
  void rewritten(const journal::RecordEntry& record);
  // W4: the removal is done and flushed in the container (the caller flushes this entry
  // before anything else writes to the container).
  void removed(const journal::RemovalEntry& removal);
  // W5.
  void headerBlock(const uint8_t* bytes, int32_t length);
  void flush() { writer_.sync(); }

  // W6: a close. `writeTail` writes the subfile table and the directory region behind the
  // records and cuts the file after them; then `header` is written. The journal is removed
  // once the header is on the disk; a failure before leaves it, and the container open.
  void commit(platform::File& container, const uint8_t* header,
              const std::function<void()>& writeTail);

 private:
  ChangeJournal(platform::FileSystem& files, std::string path, journal::Writer writer)
      : files_(files), path_(std::move(path)), writer_(std::move(writer)) {}

  platform::FileSystem& files_;
  std::string path_;
  journal::Writer writer_;
};

}  // namespace orv
