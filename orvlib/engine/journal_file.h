#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/journal_format.h"
#include "platform/platform.h"

// The journal file's framing: entries written one after another, and read back as long as
// each is whole and its checksum matches.
namespace orv::journal {

class Writer {
 public:
  // A new journal in `file`, emptied first, starting with its header (not flushed).
  Writer(std::unique_ptr<platform::File> file, const FileHeader& header);
  // Goes on with a journal whose complete entries end at `end`; what lies after is cut off.
  Writer(std::unique_ptr<platform::File> file, int64_t end);

  // One entry in one write: its payload is `head` and then `body`.
  void add(Type type, const uint8_t* head, int32_t headLength, const uint8_t* body = nullptr,
           int32_t bodyLength = 0);
  void sync() { file_->sync(); }
  // Closes the file, so that it can be removed (Windows removes no open file).
  void close() { file_.reset(); }
  int64_t size() const { return end_; }

 private:
  void reserve(int64_t bytes);

  std::unique_ptr<platform::File> file_;
  int64_t end_ = 0;
  int64_t reserved_ = 0;
  std::vector<uint8_t> buffer_;
};

// One complete entry as the reader found it.
struct EntryRef {
  Type type = Type::kSealed;
  int32_t length = 0;            // of the payload
  int64_t payloadPosition = 0;   // where the payload lies in the journal
};

class Reader {
 public:
  enum class Start {
    kShort,       // fewer bytes than a header: cut short before anything was written
    kTorn,        // the magic, but not the rest of a header: cut short while it was written
    kNotJournal,  // some other file
    kValid,
  };

  explicit Reader(platform::File& file);
  Start start() const { return start_; }
  const FileHeader& header() const { return header_; }
  // The next entry if it is whole and its checksum matches; its first bytes (all of them,
  // but only the head of a BEFORE image) in `kept`. A length is trusted only as far as the
  // file goes, and bytes are read in pieces, so nothing is allocated beyond the file's size.
  bool next(EntryRef& entry, std::vector<uint8_t>& kept);
  // Where the complete entries read so far end.
  int64_t position() const { return position_; }

 private:
  platform::File& file_;
  Start start_ = Start::kShort;
  FileHeader header_;
  int64_t position_ = kFileHeaderSize;
  int64_t length_ = 0;
};

}  // namespace orv::journal
