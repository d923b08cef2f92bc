// The journal of a changing container, and the close that commits the changes. Which bytes
// are written in which order, and when they are flushed, is what keeps a crash harmless: the
// rules W1 to W7 of docs/container-journal.md, cited where each is kept.
#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "engine/orv_file.h"

namespace orv {

namespace {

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

// W1: the state the file holds, into a new journal, flushed before the file is touched. For
// an opened container that is its own header and tail; for a new one, what its close would
// write with no subfiles.
void OrvFile::startJournal() {
  if (journal_) return;
  ChangeJournal::Base base;
  base.header.container = file_->identity();
  std::vector<uint8_t> header(kHeaderSize);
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
    base.header.flags = journal::kFlagNewContainer;
    base.header.startLength = file_->length();  // what a file it replaces still holds
    std::memcpy(header.data(), ioBuffer_.data(), kHeaderSize);
    base.tailOffset = kHeaderSize;
    base.tailLength = region;
    base.tailPiece = [this](int64_t offset, uint8_t* to, int32_t length) {
      std::memcpy(to, ioBuffer_.data() + offset, static_cast<size_t>(length));
    };
  } else {
    if (file_->read(0, header.data(), kHeaderSize) != kHeaderSize) corrupted();
    base.header.startLength = file_->length();
    base.tailOffset = committedRecordsEnd_;
    base.tailLength = base.header.startLength - committedRecordsEnd_;
    base.tailPiece = [this](int64_t offset, uint8_t* to, int32_t length) {
      if (file_->read(offset, to, length) != length) corrupted();
    };
  }
  base.containerHeader = header.data();
  journal_ = ChangeJournal::begin(*files_, journalPath_, base);
  durableRecordsEnd_ = committedRecordsEnd_;
  rewrittenSinceFlush_.clear();
  if (created_) loggedHeaderBlock_ = bytesOf(*headerBlock_);
}

// W5.
void OrvFile::logHeaderBlock() {
  if (sameBytes(*headerBlock_, loggedHeaderBlock_)) return;
  std::vector<uint8_t> bytes = bytesOf(*headerBlock_);
  journal_->headerBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
  loggedHeaderBlock_ = std::move(bytes);
}

// W3: the bytes about to be written over, with the sums of what will replace them; returned,
// so that a write that fails can put them back.
std::vector<uint8_t> OrvFile::logBefore(int64_t offset, const uint8_t* next, int64_t length,
                                        bool flush) {
  std::vector<uint8_t> old(static_cast<size_t>(length));
  const auto n = static_cast<int32_t>(length);
  if (file_->read(offset, old.data(), n) != n) corrupted();
  // A record is on the disk or not as a whole.
  const bool wasOnDisk = sameOnDisk(offset, offset + length) == offset + length && onDisk(offset);
  for (int64_t done = 0; done < length;) {
    const auto piece = static_cast<int32_t>(std::min<int64_t>(journal::kPieceSize, length - done));
    journal_->before(offset + done, old.data() + done, next + done, piece, wasOnDisk);
    done += piece;
  }
  if (flush) journal_->flush();
  return old;
}

// Below the records' end at the last flush, and not rewritten since.
bool OrvFile::onDisk(int64_t offset) const {
  if (offset >= durableRecordsEnd_) return false;
  const auto after = rewrittenSinceFlush_.upper_bound(offset);
  if (after == rewrittenSinceFlush_.begin()) return true;
  const auto& [start, length] = *std::prev(after);
  return offset >= start + length;
}

int64_t OrvFile::sameOnDisk(int64_t offset, int64_t limit) const {
  int64_t end = limit;
  if (onDisk(offset)) {
    end = std::min(end, durableRecordsEnd_);
    const auto next = rewrittenSinceFlush_.upper_bound(offset);
    if (next != rewrittenSinceFlush_.end()) end = std::min(end, next->first);
  } else if (offset < durableRecordsEnd_) {
    const auto& [start, length] = *std::prev(rewrittenSinceFlush_.upper_bound(offset));
    end = std::min(end, start + length);
  }
  return std::max(end, offset + 1);
}

// What a close writes behind records of `count` subfiles.
int64_t OrvFile::closedSize(int32_t count) const {
  const int64_t entry = 8 * ((switches_.indexTable ? 1 : 0) + (switches_.tValueTable ? 1 : 0));
  return entry * count + headerDirectory_.directory->storedSize() +
         subfileDirectory_.directory->storedSize() + headerBlock_->totalSize() + 8;
}

journal::RecordEntry OrvFile::recordEntry(int32_t index, double tValue, int64_t offset,
                                          const uint8_t* record, int32_t length) const {
  journal::RecordEntry entry{index, tValue, offset, length, 0};
  entry.proof = journal::checksum(record, static_cast<size_t>(length), entry.proofOfFields());
  return entry;
}

// The state a REMOVED entry binds: the count, the records' end, the table's columns as the
// file stores them, the header block.
uint32_t OrvFile::stateChecksum() const {
  uint8_t numbers[12];
  little_endian::store<int32_t>(numbers, geometry_.nbrSubfiles);
  little_endian::store<int64_t>(numbers + 4, endOfSubfiles_);
  uint32_t sum = journal::checksum(numbers, sizeof numbers);
  if (table_) sum = table_->checksum(sum);
  const DataArray& block = headerBlock_->getDataArray();
  return journal::checksum(block.buffer() + block.offset(),
                           static_cast<size_t>(headerBlock_->totalSize()), sum);
}

// W6.
void OrvFile::commit() {
  geometry_.subfileTableOffset = endOfSubfiles_;
  geometry_.subfileTableSize = table_ ? static_cast<int32_t>(table_->storedSize()) : 0;
  const int32_t region = encodeHeaderAndDirectoryRegion();
  const int64_t end = geometry_.headerDataDirectoryOffset + region;
  room_.holdExactly(*file_, end);
  logHeaderBlock();
  const std::vector<uint8_t> header(ioBuffer_.begin(), ioBuffer_.begin() + kHeaderSize);
  journal_->commit(*file_, header.data(), [&] {
    if (table_) table_->write(*file_, geometry_.subfileTableOffset, *output_);
    file_->write(geometry_.headerDataDirectoryOffset, ioBuffer_.data() + kHeaderSize, region);
    file_->truncate(end);
  });
  journal_.reset();
  created_ = false;
  committedRecordsEnd_ = durableRecordsEnd_ = endOfSubfiles_;
  rewrittenSinceFlush_.clear();
  loggedHeaderBlock_ = bytesOf(*headerBlock_);
}

}  // namespace orv
