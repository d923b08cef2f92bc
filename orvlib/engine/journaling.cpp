// The journal of a changing container, and the close that commits the changes. The order of
// writes is what keeps a crash harmless: the journal holds the closed state before anything
// of it is overwritten, every change is journaled once it is in the file, and a close makes
// records, table and directories durable before the header that points at them, and the
// header before it removes the journal.
#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "engine/orv_file.h"

namespace orv {

namespace {

// Room for growth is held at least this far ahead, and a quarter of what is there.
constexpr int64_t kReserveStep = int64_t{1} << 20;

std::vector<uint8_t> bytesOf(const DataBlock& block) {
  const DataArray& array = block.getDataArray();
  const uint8_t* first = array.buffer() + array.offset();
  return std::vector<uint8_t>(first, first + block.totalSize());
}

bool sameBytes(const DataBlock& block, const std::vector<uint8_t>& bytes) {
  const DataArray& array = block.getDataArray();
  return static_cast<size_t>(block.totalSize()) == bytes.size() &&
         (bytes.empty() ||
          std::memcmp(array.buffer() + array.offset(), bytes.data(), bytes.size()) == 0);
}

}  // namespace

bool OrvFile::changed() const {
  return created_ || journal_ || !sameBytes(*headerBlock_, loggedHeaderBlock_);
}

void OrvFile::startJournal() {
  if (journal_) return;
  try {
    auto writer = std::make_unique<journal::Writer>(
        files_->open(journalPath_.c_str(), platform::File::Mode::kCreate));
    writeCommittedState(*writer);
    writer->add(journal::Type::kSealed, nullptr, 0);
    writer->sync();
    files_->syncFolder(journalPath_.c_str());
    journal_ = std::move(writer);
  } catch (...) {
    // A journal without its seal is never applied; it goes when it can.
    try {
      files_->remove(journalPath_.c_str());
    } catch (...) {
    }
    throw;
  }
}

// The state the file holds: its own bytes for an opened container, what a close would
// write for a new one.
void OrvFile::writeCommittedState(journal::Writer& writer) {
  if (created_) {
    geometry_.subfileTableOffset = kHeaderSize;
    geometry_.subfileTableSize = 0;
    // A new container has no signature until its first close writes one, and keeps its
    // flags as given until then.
    const WideString signature = signature_;
    const int32_t flags = flags_;
    const int32_t region = encodeHeaderAndDirectoryRegion();
    signature_ = signature;
    flags_ = flags;
    writer.add(journal::Type::kCommitted, ioBuffer_.data(), kHeaderSize);
    for (int32_t done = 0; done < region; done += journal::kPieceSize) {
      writer.addPiece(journal::Type::kCommittedTail, kHeaderSize + done,
                      ioBuffer_.data() + kHeaderSize + done,
                      std::min(journal::kPieceSize, region - done));
    }
    loggedHeaderBlock_ = bytesOf(*headerBlock_);
    return;
  }
  std::vector<uint8_t> piece(static_cast<size_t>(journal::kPieceSize));
  if (file_->read(0, piece.data(), kHeaderSize) != kHeaderSize) corrupted();
  writer.add(journal::Type::kCommitted, piece.data(), kHeaderSize);
  const int64_t end = geometry_.headerDataBlockOffset + geometry_.headerDataBlockSize + 8;
  for (int64_t at = committedRecordsEnd_; at < end;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(journal::kPieceSize, end - at));
    if (file_->read(at, piece.data(), n) != n) corrupted();
    writer.addPiece(journal::Type::kCommittedTail, at, piece.data(), n);
    at += n;
  }
}

void OrvFile::logHeaderBlock() {
  if (sameBytes(*headerBlock_, loggedHeaderBlock_)) return;
  std::vector<uint8_t> bytes = bytesOf(*headerBlock_);
  journal_->add(journal::Type::kHeaderBlock, bytes.data(), static_cast<int32_t>(bytes.size()));
  loggedHeaderBlock_ = std::move(bytes);
}

// The bytes about to be written over, into the journal first; flushed there before they are
// touched when they are the closed state's, so that even a power cut cannot lose them.
void OrvFile::logBefore(int64_t offset, int64_t length, bool syncFirst) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(length, journal::kPieceSize)));
  for (int64_t done = 0; done < length;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(journal::kPieceSize, length - done));
    if (file_->read(offset + done, piece.data(), n) != n) corrupted();
    journal_->addPiece(journal::Type::kBefore, offset + done, piece.data(), n);
    done += n;
  }
  if (syncFirst) journal_->sync();
}

// What a close writes behind records of `count` subfiles.
int64_t OrvFile::closedSize(int32_t count) const {
  const int64_t entry = 8 * ((switches_.indexTable ? 1 : 0) + (switches_.tValueTable ? 1 : 0));
  return entry * count + headerDirectory_.directory->storedSize() +
         subfileDirectory_.directory->storedSize() + headerBlock_->totalSize() + 8;
}

// Holds room for the records up to `recordsEnd` and what their close writes, so that a full
// disk fails the write that would not fit rather than the close.
void OrvFile::reserveRoom(int64_t recordsEnd, int32_t count) {
  const int64_t needed = recordsEnd + closedSize(count);
  if (needed <= reserved_) return;
  const int64_t wanted = std::max(needed, reserved_ + std::max(kReserveStep, reserved_ / 4));
  try {
    file_->reserve(wanted);
  } catch (const IOException&) {
    file_->reserve(needed);  // the disk may still hold what is needed now
    reserved_ = needed;
    return;
  }
  reserved_ = wanted;
}

uint32_t OrvFile::recordChecksum(const uint8_t* record, int32_t length) const {
  // A record that carries its checksum has it first: that of every byte after it.
  if (switches_.subfileChecksum) return little_endian::load<uint32_t>(record);
  return adler32Sum(1, record, static_cast<size_t>(length));
}

void OrvFile::commit() {
  geometry_.subfileTableOffset = endOfSubfiles_;
  geometry_.subfileTableSize = table_ ? static_cast<int32_t>(table_->storedSize()) : 0;
  const int32_t region = encodeHeaderAndDirectoryRegion();
  const int64_t end = geometry_.headerDataDirectoryOffset + region;
  if (end > reserved_) {
    file_->reserve(end);
    reserved_ = end;
  }
  if (table_) table_->write(*file_, geometry_.subfileTableOffset, *output_);
  file_->write(geometry_.headerDataDirectoryOffset, ioBuffer_.data() + kHeaderSize, region);
  file_->truncate(end);
  file_->sync();
  file_->write(0, ioBuffer_.data(), kHeaderSize);
  file_->sync();
  journal_.reset();
  files_->remove(journalPath_.c_str());
  created_ = false;
  committedRecordsEnd_ = endOfSubfiles_;
  loggedHeaderBlock_ = bytesOf(*headerBlock_);
}

}  // namespace orv
