/*
 * Turns the changes of a container into self-checking journal entries and reads them back. The
 * Writer starts the file with a 24-byte header, and its typed methods pack a payload and pass it
 * to add(), which frames it and appends it at end_. The Reader checks that header and then hands
 * out entries until one does not hold. The caller picks the Entry method that fits the entry's
 * type to unpack the payload. Packing and unpacking share fixed little-endian offsets, so both
 * sides must change together.
 */
#include "engine/journal.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "io/adler32.h"

namespace orv::journal {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
// The Reader accepts exactly this number, so raising it makes journals already on disk invalid to
// it.
constexpr uint32_t kVersion = 1;
// Room for entries is held this much at a time.
constexpr int64_t kReserveStep = int64_t{1} << 20;

uint64_t checksum(const uint8_t* bytes, size_t length) { return adler32Sum(1, bytes, length); }

// For payloads of the wrong size for their type. Damage found by Reader::next() does not throw but
// ends the reading.
[[noreturn]] void malformed() { throw IOException("File corrupted"); }

}  // namespace

RecordEntry Entry::record() const {
  // The fields are packed without padding, 4 + 8 + 8 + 4 + 4 bytes, so they are loaded one by one
  // and not copied over the struct.
  if (payload.size() != 28) malformed();
  const uint8_t* p = payload.data();
  RecordEntry r;
  r.index = little_endian::load<int32_t>(p);
  r.tValue = little_endian::load<double>(p + 4);
  r.offset = little_endian::load<int64_t>(p + 12);
  r.length = little_endian::load<int32_t>(p + 20);
  r.checksum = little_endian::load<uint32_t>(p + 24);
  return r;
}

RemovalEntry Entry::removal() const {
  if (payload.size() != 24) malformed();
  const uint8_t* p = payload.data();
  RemovalEntry r;
  r.range = RangeEntry{little_endian::load<int32_t>(p), little_endian::load<int32_t>(p + 4)};
  r.start = little_endian::load<int64_t>(p + 8);
  r.end = little_endian::load<int64_t>(p + 16);
  return r;
}

PieceEntry Entry::piece() const {
  // Eight bytes are the offset alone and give a piece with no bytes.
  if (payload.size() < 8) malformed();
  PieceEntry piece;
  piece.offset = little_endian::load<int64_t>(payload.data());
  piece.bytes.assign(payload.begin() + 8, payload.end());
  return piece;
}

Writer::Writer(std::unique_ptr<platform::File> file) : file_(std::move(file)) {
  // The magic takes bytes 0 to 7, the version 8 to 11, and 12 to 15 stay zero. The checksum of
  // these 16 bytes fills the rest.
  uint8_t header[kFileHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  little_endian::store<uint32_t>(header + 8, kVersion);
  little_endian::store<uint64_t>(header + 16, checksum(header, 16));
  if (file_->length() != 0) file_->truncate(0);  // entries of an older journal are not this one's
  reserve(kFileHeaderSize);
  file_->write(0, header, kFileHeaderSize);
  end_ = kFileHeaderSize;
}

void Writer::reserve(int64_t bytes) {
  if (end_ + bytes <= reserved_) return;
  // With 1048576 bytes held and end_ at 1048500, 100 more bytes raise the room to 2097152. A
  // request larger than one step gets just what it needs.
  const int64_t wanted = std::max(end_ + bytes, reserved_ + kReserveStep);
  file_->reserve(wanted);
  reserved_ = wanted;
}

void Writer::add(Type type, const uint8_t* payload, int32_t length) {
  const auto total = static_cast<size_t>(length) + kEntryOverhead;
  reserve(static_cast<int64_t>(total));
  buffer_.resize(total);
  little_endian::store<uint32_t>(buffer_.data(), static_cast<uint32_t>(type));
  little_endian::store<uint32_t>(buffer_.data() + 4, static_cast<uint32_t>(length));
  // A kSealed entry comes with a null payload and length 0, and memcpy must not be given a null
  // pointer.
  if (length > 0) std::memcpy(buffer_.data() + 8, payload, static_cast<size_t>(length));
  // The sum covers type and length as well as the payload.
  little_endian::store<uint64_t>(buffer_.data() + 8 + length,
                                 checksum(buffer_.data(), 8 + static_cast<size_t>(length)));
  file_->write(end_, buffer_.data(), static_cast<int32_t>(total));
  // Advanced only after the write, so an entry that failed to go out is overwritten by the next
  // one.
  end_ += static_cast<int64_t>(total);
}

void Writer::addRecord(Type type, const RecordEntry& record) {
  uint8_t payload[28];
  little_endian::store<int32_t>(payload, record.index);
  little_endian::store<double>(payload + 4, record.tValue);
  little_endian::store<int64_t>(payload + 12, record.offset);
  little_endian::store<int32_t>(payload + 20, record.length);
  little_endian::store<uint32_t>(payload + 24, record.checksum);
  add(type, payload, sizeof payload);
}

void Writer::addRemoval(Type type, RangeEntry range, int64_t start, int64_t end) {
  uint8_t payload[24];
  little_endian::store<int32_t>(payload, range.first);
  little_endian::store<int32_t>(payload + 4, range.last);
  little_endian::store<int64_t>(payload + 8, start);
  little_endian::store<int64_t>(payload + 16, end);
  add(type, payload, sizeof payload);
}

void Writer::addPiece(Type type, int64_t offset, const uint8_t* bytes, int32_t length) {
  // A full piece of 1048576 bytes becomes a payload of 1048584 and an entry of 1048600.
  std::vector<uint8_t> payload(static_cast<size_t>(length) + 8);
  little_endian::store<int64_t>(payload.data(), offset);
  if (length > 0) std::memcpy(payload.data() + 8, bytes, static_cast<size_t>(length));
  add(type, payload.data(), static_cast<int32_t>(payload.size()));
}

Reader::Reader(platform::File& file) : file_(file), length_(file.length()) {
  uint8_t header[kFileHeaderSize];
  // valid_ stays false for a file too short to hold the header.
  if (file_.read(0, header, kFileHeaderSize) != kFileHeaderSize) return;
  valid_ = std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
           little_endian::load<uint32_t>(header + 8) == kVersion &&
           little_endian::load<uint64_t>(header + 16) == checksum(header, 16);
}

bool Reader::next(Entry& entry) {
  // position_ moves only past an entry that holds, so after a false return the entries behind the
  // bad one stay out of reach.
  if (!valid_ || length_ - position_ < kEntryOverhead) return false;
  uint8_t head[8];
  if (file_.read(position_, head, 8) != 8) return false;
  const uint32_t length = little_endian::load<uint32_t>(head + 4);
  // A length is trusted only as far as the file goes.
  if (static_cast<int64_t>(length) > length_ - position_ - kEntryOverhead ||
      length > INT32_MAX - 64)
    return false;
  std::vector<uint8_t> bytes(8 + static_cast<size_t>(length) + 8);
  // The limit on length above leaves room for the 16 bytes of overhead, so the total fits an
  // int32_t.
  const auto total = static_cast<int32_t>(bytes.size());
  if (file_.read(position_, bytes.data(), total) != total) return false;
  if (little_endian::load<uint64_t>(bytes.data() + 8 + length) !=
      checksum(bytes.data(), 8 + static_cast<size_t>(length))) {
    return false;
  }
  entry.type = static_cast<Type>(little_endian::load<uint32_t>(bytes.data()));
  entry.payload.assign(bytes.begin() + 8, bytes.begin() + 8 + length);
  entry.payloadPosition = position_ + 8;
  position_ += total;
  return true;
}

}  // namespace orv::journal
