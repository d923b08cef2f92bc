#include "engine/change_journal.h"

#include <vector>

#include "base/exceptions.h"

namespace orv {

using journal::Type;

std::unique_ptr<ChangeJournal> ChangeJournal::begin(platform::FileSystem& files,
                                                    const std::string& path, const Base& base) {
  try {
    journal::Writer writer(files.open(path.c_str(), platform::File::Mode::kCreate), base.header);
    writer.add(Type::kBaseHeader, base.containerHeader, journal::kContainerHeaderSize);
    std::vector<uint8_t> piece(static_cast<size_t>(journal::kPieceSize) + 8);
    for (int64_t done = 0; done < base.tailLength;) {
      const auto n =
          static_cast<int32_t>(std::min<int64_t>(journal::kPieceSize, base.tailLength - done));
      little_endian::store<int64_t>(piece.data(), base.tailOffset + done);
      base.tailPiece(base.tailOffset + done, piece.data() + 8, n);
      writer.add(Type::kBaseTail, piece.data(), n + 8);
      done += n;
    }
    writer.add(Type::kSealed, nullptr, 0);
    // W1: the journal, and its name, are on the disk before the container is touched.
    writer.sync();
    files.syncFolder(path.c_str());
    return std::unique_ptr<ChangeJournal>(new ChangeJournal(files, path, std::move(writer)));
  } catch (...) {
    // A journal without its seal is never applied (R1); it goes when it can.
    try {
      files.remove(path.c_str());
    } catch (...) {
    }
    throw;
  }
}

std::unique_ptr<ChangeJournal> ChangeJournal::resume(platform::FileSystem& files,
                                                     const std::string& path, int64_t end) {
  journal::Writer writer(files.open(path.c_str(), platform::File::Mode::kReadWrite), end);
  return std::unique_ptr<ChangeJournal>(new ChangeJournal(files, path, std::move(writer)));
}

void ChangeJournal::appended(const journal::RecordEntry& record) {
  uint8_t payload[journal::RecordEntry::kSize];
  record.encode(payload);
  writer_.add(Type::kAppended, payload, sizeof payload);
}

void ChangeJournal::rewritten(const journal::RecordEntry& record) {
  uint8_t payload[journal::RecordEntry::kSize];
  record.encode(payload);
  writer_.add(Type::kRewritten, payload, sizeof payload);
}

void ChangeJournal::before(int64_t offset, const uint8_t* old, const uint8_t* next, int32_t length,
                           bool wasDurable) {
  journal::BeforeEntry image;
  image.offset = offset;
  image.length = length;
  image.flags = wasDurable ? journal::BeforeEntry::kWasDurable : 0;
  image.after = journal::sectorSums(offset, next, length);
  const std::vector<uint8_t> head = image.encodeHead();
  writer_.add(Type::kBefore, head.data(), static_cast<int32_t>(head.size()), old, length);
}

void ChangeJournal::removed(const journal::RemovalEntry& removal) {
  uint8_t payload[journal::RemovalEntry::kSize];
  removal.encode(payload);
  writer_.add(Type::kRemoved, payload, sizeof payload);
}

void ChangeJournal::headerBlock(const uint8_t* bytes, int32_t length) {
  writer_.add(Type::kHeaderBlock, bytes, length);
}

void ChangeJournal::commit(platform::File& container, const uint8_t* header,
                           const std::function<void()>& writeTail) {
  // W6. The tail lies behind the records, on bytes no recoverable state needs (W2), so the
  // journal's proofs hold until the header is written; CLOSING names that header, so that
  // once it is on the disk the close is known to have committed.
  writer_.add(Type::kClosing, header, journal::kContainerHeaderSize);
  writeTail();
  writer_.sync();
  container.sync();
  container.write(0, header, journal::kContainerHeaderSize);
  container.sync();
  const int64_t end = writer_.size();
  writer_.close();
  try {
    files_.remove(path_.c_str());  // flushed: the commit
  } catch (...) {
    // Committed all the same (R4), but the journal stays for the close to be tried again.
    writer_ = journal::Writer(files_.open(path_.c_str(), platform::File::Mode::kReadWrite), end);
    throw;
  }
}

}  // namespace orv
