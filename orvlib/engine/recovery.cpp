// Recovery of a container whose writer ended without closing it, from the journal beside it:
// the state of its last close, then every change the journal proves, then back out what was
// half done; written as a close writes it.
#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "engine/orv_file.h"
#include "io/adler32.h"

namespace orv {

namespace {

// A view of files that recovery reads through; nothing is written through it.
class ReadOnlyView : public platform::File {
 public:
  void write(int64_t, const uint8_t*, int32_t) override {
    throw IOException("Bad file descriptor");
  }
  void truncate(int64_t) override { throw IOException("Bad file descriptor"); }
  void sync() override {}
  void reserve(int64_t) override {}
  platform::FileIdentity identity() override { return {}; }
};

// The file as the journal's starting state has it: its header and everything from the
// subfile table on held in memory, the records read from the file itself.
class CommittedView final : public ReadOnlyView {
 public:
  CommittedView(platform::File& records, std::vector<uint8_t> header, int64_t tailOffset,
                std::vector<uint8_t> tail)
      : records_(records),
        header_(std::move(header)),
        tailOffset_(tailOffset),
        tail_(std::move(tail)) {}

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    int32_t done = 0;
    while (done < length) {
      const int64_t at = position + done;
      const int32_t want = length - done;
      int32_t got = 0;
      if (at < OrvFile::kHeaderSize) {
        got = copy(header_, at, buffer + done, std::min<int64_t>(want, OrvFile::kHeaderSize - at));
      } else if (at < tailOffset_) {
        got = records_.read(at, buffer + done,
                            static_cast<int32_t>(std::min<int64_t>(want, tailOffset_ - at)));
      } else {
        got = copy(tail_, at - tailOffset_, buffer + done, want);
      }
      if (got <= 0) break;
      done += got;
    }
    return done;
  }
  int64_t length() override { return tailOffset_ + static_cast<int64_t>(tail_.size()); }

 private:
  static int32_t copy(const std::vector<uint8_t>& from, int64_t at, uint8_t* to, int64_t length) {
    if (at >= static_cast<int64_t>(from.size())) return 0;
    const auto n =
        static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(from.size()) - at));
    std::memcpy(to, from.data() + at, n);
    return static_cast<int32_t>(n);
  }

  platform::File& records_;
  std::vector<uint8_t> header_;
  int64_t tailOffset_;
  std::vector<uint8_t> tail_;
};

// Bytes of the container as they were before an in-place write, kept in the journal.
struct BeforeImage {
  size_t after;  // how many changes the journal holds before it
  int64_t offset, length;
  int64_t journalPosition;
};

// The container as it was once the first `changes` changes were made: its bytes, except
// where a later change wrote over them, which the earliest later image holds.
class FileAsOf final : public ReadOnlyView {
 public:
  FileAsOf(platform::File& container, platform::File& journal,
           const std::vector<BeforeImage>& images, size_t changes)
      : container_(container), journal_(journal), images_(images), changes_(changes) {}

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    const int32_t got = container_.read(position, buffer, length);
    // Newest first, so that the earliest image of each byte is the one left.
    for (auto image = images_.rbegin(); image != images_.rend() && image->after > changes_;
         ++image) {
      const int64_t from = std::max(position, image->offset);
      const int64_t to = std::min(position + got, image->offset + image->length);
      if (from >= to) continue;
      const auto n = static_cast<int32_t>(to - from);
      if (journal_.read(image->journalPosition + (from - image->offset), buffer + (from - position),
                        n) != n) {
        throw IOException("File corrupted");
      }
    }
    return got;
  }
  int64_t length() override { return container_.length(); }

 private:
  platform::File& container_;
  platform::File& journal_;
  const std::vector<BeforeImage>& images_;
  size_t changes_;
};

}  // namespace

// Called by open with the container's lock held and a journal beside it. A container opened
// for reading is written for the recovery, then opened for reading again.
void OrvFile::recoverIfJournaled(const char* fileName, platform::File::Mode mode) {
  if (mode == platform::File::Mode::kRead) {
    file_.reset();
    file_ = files_->open(fileName, platform::File::Mode::kReadWrite);
  }
  recover();
  if (mode == platform::File::Mode::kRead) {
    file_.reset();
    file_ = files_->open(fileName, mode);
  }
}

void OrvFile::recover() {
  std::unique_ptr<platform::File> journalFile =
      files_->open(journalPath_.c_str(), platform::File::Mode::kRead);
  journal::Reader reader(*journalFile);
  std::vector<uint8_t> header;
  std::vector<uint8_t> tail;
  int64_t tailOffset = -1;
  bool sealed = false;
  journal::Entry entry;
  while (!sealed && reader.next(entry)) {
    if (entry.type == journal::Type::kCommitted && header.empty() &&
        entry.payload.size() == kHeaderSize) {
      header = entry.payload;
    } else if (entry.type == journal::Type::kCommittedTail && !header.empty()) {
      journal::PieceEntry piece = entry.piece();
      if (tailOffset < 0) tailOffset = piece.offset;
      // A stored offset is any 64-bit number: the sum below must not pass the range.
      if (tailOffset > INT64_MAX - static_cast<int64_t>(tail.size()) ||
          piece.offset != tailOffset + static_cast<int64_t>(tail.size())) {
        corrupted();
      }
      tail.insert(tail.end(), piece.bytes.begin(), piece.bytes.end());
    } else if (entry.type == journal::Type::kSealed && tailOffset >= kHeaderSize) {
      sealed = true;
    } else {
      break;
    }
  }
  // A journal never sealed was cut short before anything of the container was touched.
  if (!sealed) {
    journalFile.reset();
    files_->remove(journalPath_.c_str());
    return;
  }

  std::unique_ptr<platform::File> container = std::move(file_);
  file_ =
      std::make_unique<CommittedView>(*container, std::move(header), tailOffset, std::move(tail));
  try {
    loadState();
  } catch (...) {
    file_ = std::move(container);
    throw;
  }
  file_ = std::move(container);
  reserved_ = file_->length();
  writeMode_ = true;

  // The changes, and the images of bytes before in-place writes, in journal order.
  std::vector<journal::Entry> changes;
  std::vector<BeforeImage> images;
  while (reader.next(entry)) {
    if (entry.type == journal::Type::kBefore) {
      const journal::PieceEntry piece = entry.piece();
      const auto length = static_cast<int64_t>(piece.bytes.size());
      // Images are of records, behind the header. One of bytes no container has (a stored
      // offset is any 64-bit number) proves nothing, and ends the journal like a bad entry.
      if (piece.offset < kHeaderSize || piece.offset > INT64_MAX - length) break;
      images.push_back({changes.size(), piece.offset, length, entry.payloadPosition + 8});
    } else {
      entry.payload.shrink_to_fit();
      changes.push_back(std::move(entry));
      entry = journal::Entry{};
    }
  }
  // Forward while each change is proven, each checked against the file as it was right after
  // that change: the bytes later in-place writes overwrote are taken from their images.
  size_t applied = 0;
  std::unique_ptr<platform::File> container2 = std::move(file_);
  for (; applied < changes.size(); ++applied) {
    file_ = std::make_unique<FileAsOf>(*container2, *journalFile, images, applied);
    const bool proven = applyEntry(changes[applied]);
    file_.reset();
    if (!proven) break;
  }
  file_ = std::move(container2);
  // Back out, newest first, whatever was written after the last change applied.
  for (auto image = images.rbegin(); image != images.rend() && image->after >= applied; ++image) {
    std::vector<uint8_t> bytes(static_cast<size_t>(image->length));
    if (journalFile->read(image->journalPosition, bytes.data(),
                          static_cast<int32_t>(image->length)) != image->length) {
      corrupted();
    }
    file_->write(image->offset, bytes.data(), static_cast<int32_t>(image->length));
  }
  journalFile.reset();
  commit();
  std::unique_ptr<platform::File> recovered = std::move(file_);
  release();
  file_ = std::move(recovered);
}

bool OrvFile::applyEntry(const journal::Entry& entry) {
  try {
    switch (entry.type) {
      case journal::Type::kAppended: {
        const journal::RecordEntry record = entry.record();
        if (!subfileBlock_) makeSubfileBlock(true);  // which gives the fixed record size
        const int32_t header = switches_.recordHeaderSize;
        const bool fits = switches_.variableSize ? record.length >= header
                                                 : record.length == fixedDataSize_ + header;
        if (record.index != geometry_.nbrSubfiles || record.offset != endOfSubfiles_ || !fits ||
            !recordIsThere(record)) {
          return false;
        }
        appendToBookkeeping(record.tValue, record.offset, record.length);
        return true;
      }
      case journal::Type::kRewritten: {
        const journal::RecordEntry record = entry.record();
        if (record.index < 0 || record.index >= geometry_.nbrSubfiles) return false;
        seekSubfile(record.index);
        if (currentPosition_ != record.offset || recordSize() != record.length ||
            !recordIsThere(record))
          return false;
        if (table_) table_->set(record.index, record.tValue, record.offset);
        return true;
      }
      case journal::Type::kDeleted:
      case journal::Type::kKept: {
        const journal::RemovalEntry removal = entry.removal();
        const journal::RangeEntry range = removal.range;
        if (range.first < 0 || range.first > range.last || range.last >= geometry_.nbrSubfiles ||
            removal.start < kHeaderSize || removal.end < removal.start ||
            removal.end > endOfSubfiles_) {
          return false;
        }
        removeFromBookkeeping(entry.type == journal::Type::kKept, range.first, range.last,
                              removal.start, removal.end);
        return true;
      }
      case journal::Type::kHeaderBlock: {
        DataArray& array = headerBlock_->getDataArray();
        const auto size = static_cast<int32_t>(entry.payload.size());
        std::vector<uint8_t> previous = array.setBuffer(entry.payload, 0, size);
        try {
          headerBlock_->computeOffsets();
        } catch (const OrvException&) {
          const auto previousSize = static_cast<int32_t>(loggedHeaderBlock_.size());
          array.setBuffer(std::move(previous), 0, previousSize);
          headerBlock_->computeOffsets();
          return false;
        }
        endHeaderBlockWithItsItems();
        return true;
      }
      default:
        return false;
    }
  } catch (const OrvException&) {
    return false;  // an entry that does not fit the state proves nothing
  }
}

// Whether a journaled record's bytes are in the file as they were written.
bool OrvFile::recordIsThere(const journal::RecordEntry& record) {
  if (record.offset < kHeaderSize || record.length <= 0 ||
      record.length > file_->length() - record.offset) {
    return false;
  }
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(record.length, int32_t{65536})));
  uint32_t sum = 1;
  uint32_t stored = 0;
  for (int32_t done = 0; done < record.length;) {
    const int32_t n = std::min(record.length - done, static_cast<int32_t>(piece.size()));
    if (file_->read(record.offset + done, piece.data(), n) != n) return false;
    int32_t from = 0;
    if (done == 0 && switches_.subfileChecksum) {
      if (n < 8) return false;
      stored = little_endian::load<uint32_t>(piece.data());
      from = 8;
    }
    sum = adler32Sum(sum, piece.data() + from, static_cast<size_t>(n - from));
    done += n;
  }
  if (switches_.subfileChecksum) return stored == record.checksum && sum == record.checksum;
  return sum == record.checksum;
}

}  // namespace orv
