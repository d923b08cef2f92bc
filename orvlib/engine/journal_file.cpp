/*
 * Appends checksummed entries to a journal and reads them back until one is not whole. An entry is
 * its type, length and payload, then a checksum over all three; the Writer frames it in memory and
 * puts it at end_, and the Reader steps from one to the next by the stored length. The Reader's
 * position moves only past entries that verified, so it can serve as the end from which a Writer
 * goes on.
 */
#include "engine/journal_file.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"

namespace orv::journal {

namespace {
// Room for entries is held this much at a time, so that most entries need none.
constexpr int64_t kReserveStep = int64_t{1} << 20;
// Of a BEFORE image only the head is kept: the range and its sector sums.
constexpr int32_t kBeforeHeadMost = 16 + 4 * (kPieceSize / kSectorSize + 2);
constexpr int32_t kReadPiece = 1 << 16;
}  // namespace

Writer::Writer(std::unique_ptr<platform::File> file, const FileHeader& header)
    : file_(std::move(file)) {
  uint8_t bytes[kFileHeaderSize];
  header.encode(bytes);
  if (file_->length() != 0) file_->truncate(0);  // an older journal's entries are not this one's
  reserve(kFileHeaderSize);
  file_->write(0, bytes, kFileHeaderSize);
  end_ = kFileHeaderSize;
}

Writer::Writer(std::unique_ptr<platform::File> file, int64_t end)
    : file_(std::move(file)), end_(end) {
  if (file_->length() != end_) file_->truncate(end_);
}

void Writer::reserve(int64_t bytes) {
  // A new journal reserves 1048576 bytes at once, so entries need no further call until one would
  // end beyond that; a small one then raises it to 2097152. reserved_ changes last, so a reserve
  // that throws leaves it as it was.
  if (end_ + bytes <= reserved_) return;
  const int64_t wanted = std::max(end_ + bytes, reserved_ + kReserveStep);
  file_->reserve(wanted);
  reserved_ = wanted;
}

void Writer::add(Type type, const uint8_t* head, int32_t headLength, const uint8_t* body,
                 int32_t bodyLength) {
  const int64_t length = int64_t{headLength} + bodyLength;
  if (length > INT32_MAX - kEntryOverhead) throw IOException("File too large");
  const auto total = static_cast<size_t>(length) + kEntryOverhead;
  reserve(static_cast<int64_t>(total));
  buffer_.resize(total);
  encodeEntryHead(buffer_.data(), type, static_cast<int32_t>(length));
  if (headLength > 0) std::memcpy(buffer_.data() + 8, head, static_cast<size_t>(headLength));
  // The length is tested because body may be null, which memcpy must not be given even for 0
  // bytes.
  if (bodyLength > 0)
    std::memcpy(buffer_.data() + 8 + headLength, body, static_cast<size_t>(bodyLength));
  little_endian::store<uint64_t>(buffer_.data() + 8 + length,
                                 checksum(buffer_.data(), 8 + static_cast<size_t>(length)));
  file_->write(end_, buffer_.data(), static_cast<int32_t>(total));
  // Moves only after the write has returned, so an entry whose write threw is overwritten by the
  // next.
  end_ += static_cast<int64_t>(total);
}

Reader::Reader(platform::File& file) : file_(file), length_(file.length()) {
  uint8_t bytes[kFileHeaderSize];
  if (length_ < kFileHeaderSize || file_.read(0, bytes, kFileHeaderSize) != kFileHeaderSize) {
    // A 20-byte file that starts with the magic counts as cut short, while one of that size
    // starting otherwise is some other file.
    start_ = length_ >= static_cast<int64_t>(sizeof kMagic) && file_.read(0, bytes, 8) == 8 &&
                     !FileHeader::hasMagic(bytes)
                 ? Start::kNotJournal
                 : Start::kShort;
    return;
  }
  // A header whose bytes never reached the disk reads as zeros.
  const bool zeros = std::all_of(bytes, bytes + kFileHeaderSize, [](uint8_t b) { return b == 0; });
  if (header_.decode(bytes)) {
    start_ = Start::kValid;
  } else {
    start_ = FileHeader::hasMagic(bytes) || zeros ? Start::kTorn : Start::kNotJournal;
  }
}

bool Reader::next(EntryRef& entry, std::vector<uint8_t>& kept) {
  if (start_ != Start::kValid || length_ - position_ < kEntryOverhead) return false;
  uint8_t head[8];
  if (file_.read(position_, head, 8) != 8) return false;
  const uint32_t length = little_endian::load<uint32_t>(head + 4);
  if (static_cast<int64_t>(length) > length_ - position_ - kEntryOverhead) return false;
  const auto type = static_cast<Type>(little_endian::load<uint32_t>(head));
  const auto keep = static_cast<size_t>(
      type == Type::kBefore ? std::min<uint32_t>(length, kBeforeHeadMost) : length);
  kept.resize(keep);
  uint32_t sum = checksum(head, 8);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint32_t>(length, kReadPiece)));
  for (uint32_t done = 0; done < length;) {
    const auto n = static_cast<int32_t>(std::min<uint32_t>(length - done, kReadPiece));
    // A piece is read straight into kept when it fits there whole. A BEFORE payload of 100000
    // bytes keeps 16 + 4 * 2050 = 8216: the first 65536 go to piece, 8216 of them are copied, and
    // the other 34464 are only summed.
    uint8_t* to = done + static_cast<uint32_t>(n) <= keep ? kept.data() + done : piece.data();
    if (file_.read(position_ + 8 + done, to, n) != n) return false;
    if (to == piece.data() && done < keep)
      std::memcpy(kept.data() + done, piece.data(), keep - done);
    sum = checksum(to, static_cast<size_t>(n), sum);
    done += static_cast<uint32_t>(n);
  }
  uint8_t stored[8];
  if (file_.read(position_ + 8 + length, stored, 8) != 8) return false;
  if (little_endian::load<uint64_t>(stored) != sum) return false;
  // Of the caller's and the reader's state only kept has changed up to here, so after a failure
  // position_ still marks the end of the last whole entry.
  entry.type = type;
  entry.length = static_cast<int32_t>(length);
  entry.payloadPosition = position_ + 8;
  position_ += 8 + static_cast<int64_t>(length) + 8;
  return true;
}

}  // namespace orv::journal
