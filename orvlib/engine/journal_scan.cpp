#include "engine/journal_scan.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "engine/flags.h"

namespace orv::journal {

namespace {

constexpr int32_t kProofPiece = 1 << 16;
// Offsets beyond this lie in no file (2^62 bytes), and sums over them stay in range.
constexpr int64_t kFarthestOffset = int64_t{1} << 62;

// The file length a header announces: its directory region ends the file.
int64_t announcedLength(const uint8_t* header) {
  const int64_t blockOffset = little_endian::load<int64_t>(header + 456);
  const int32_t blockSize = little_endian::load<int32_t>(header + 488);
  if (blockOffset < 0 || blockSize < 0 || blockOffset > INT64_MAX - blockSize - 8) return -1;
  return blockOffset + blockSize + 8;
}

bool isChangeOfState(Type type) {
  return type == Type::kAppended || type == Type::kRewritten || type == Type::kRemoved ||
         type == Type::kHeaderBlock;
}

// R3: the container's first bytes are the starting state's header (zeros, or none, for a new
// container), a CLOSING header, or a torn mix of the starting one and a CLOSING one.
bool headerNamesContainer(const Scan& scan, const uint8_t* found, int64_t foundLength) {
  const bool isNew = (scan.header.flags & kFlagNewContainer) != 0;
  std::vector<uint8_t> start(kContainerHeaderSize, 0);
  if (!isNew) start = scan.baseHeader;
  std::vector<const uint8_t*> closings;
  for (const Change& change : scan.changes) {
    if (change.type == Type::kClosing) closings.push_back(change.payload.data());
  }
  const auto byteAt = [&](int32_t i) -> int { return i < foundLength ? found[i] : -1; };
  // A new container's file may end before its header: those bytes were never written.
  const auto matches = [&](const uint8_t* candidate, int32_t i) {
    const int b = byteAt(i);
    return b == candidate[i] || (b < 0 && isNew && candidate == start.data());
  };
  std::vector<const uint8_t*> candidates{start.data()};
  candidates.insert(candidates.end(), closings.begin(), closings.end());
  for (const uint8_t* candidate : candidates) {
    bool all = true;
    for (int32_t i = 0; i < kContainerHeaderSize && all; ++i) all = matches(candidate, i);
    if (all) return true;
  }
  for (const uint8_t* closing : closings) {
    bool mix = true;
    for (int32_t i = 0; i < kContainerHeaderSize && mix; ++i)
      mix = matches(start.data(), i) || matches(closing, i);
    if (mix) return true;
  }
  return false;
}

// The Adler-32 of `length` bytes at `offset`, as `overlay` shows the container; false when
// the bytes are not all there.
bool sumOf(const Overlay& overlay, platform::File& container, platform::File& journal,
           int64_t offset, int64_t length, uint32_t& sum) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(length, kProofPiece)));
  for (int64_t done = 0; done < length;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(length - done, kProofPiece));
    if (overlay.read(container, journal, offset + done, piece.data(), n) != n) return false;
    sum = checksum(piece.data(), static_cast<size_t>(n), sum);
    done += n;
  }
  return true;
}

// Whether the images between the change before `change` and it cover [offset, offset +
// length) exactly as one range (REWRITTEN: one image of it; REMOVED: its pieces in order).
// Images lie in journal order, so those of one change are found by bisection.
bool imagesCover(const Scan& scan, size_t change, int64_t offset, int64_t length) {
  // A stored range is any pair of numbers: only one a file can hold is added up.
  if (offset < 0 || offset > kFarthestOffset || length < 0 || length > kFarthestOffset - offset)
    return false;
  const auto first = std::partition_point(scan.images.begin(), scan.images.end(),
                                          [&](const Image& i) { return i.changesBefore < change; });
  int64_t at = offset;
  for (auto image = first; image != scan.images.end() && image->changesBefore == change; ++image) {
    if (image->offset != at) return false;
    at += image->length;
  }
  return at == offset + length;
}

// Whether a record's own header agrees with what its entry says, in layouts whose records
// carry one: a record checksum, the tag, the tValue, the size. `record` holds its first
// bytes; `restSum` is the Adler-32 of all its bytes after the checksum's 8.
bool recordHeaderAgrees(const FeatureSwitches& s, const RecordEntry& r, const uint8_t* record,
                        uint32_t restSum) {
  if (r.length < s.recordHeaderSize) return false;
  const uint8_t* p = record;
  if (s.subfileChecksum) {
    if (little_endian::load<uint64_t>(p) != restSum) return false;
    p += 8;
  }
  if (s.subfileMagic) {
    if (little_endian::load<int32_t>(p) != kSubfileTag) return false;
    p += 4;
  }
  if (s.subfileTValue) {
    uint8_t stored[8];
    little_endian::store<double>(stored, r.tValue);
    if (std::memcmp(p, stored, 8) != 0) return false;
    p += 8;
  }
  if (s.subfileSize && little_endian::load<int32_t>(p) != r.length - s.recordHeaderSize)
    return false;
  return true;
}

// Whether a record's bytes, as `overlay` shows the container, match its entry's proof and
// agree with their own header.
bool recordProven(const Overlay& overlay, platform::File& container, platform::File& journal,
                  const FeatureSwitches& switches, const RecordEntry& r) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(r.length, kProofPiece)));
  std::vector<uint8_t> head(static_cast<size_t>(switches.recordHeaderSize));
  uint32_t proof = r.proofOfFields();
  uint32_t rest = 1;  // of the bytes after a record checksum's 8
  for (int32_t done = 0; done < r.length;) {
    const int32_t n = std::min(r.length - done, kProofPiece);
    if (overlay.read(container, journal, r.offset + done, piece.data(), n) != n) return false;
    proof = checksum(piece.data(), static_cast<size_t>(n), proof);
    const int32_t skip = std::clamp(8 - done, 0, n);
    rest = checksum(piece.data() + skip, static_cast<size_t>(n - skip), rest);
    for (int32_t i = 0; i < n && done + i < switches.recordHeaderSize; ++i)
      head[static_cast<size_t>(done + i)] = piece[static_cast<size_t>(i)];
    done += n;
  }
  return proof == r.proof && recordHeaderAgrees(switches, r, head.data(), rest);
}

// Marks each change whose bytes match, reading the container as it was right after the
// change: going backwards, every image met is laid over what the overlay shows, so that
// for each change the earliest later image of a byte is the one seen.
void prove(Scan& scan, platform::File& journal, platform::File& container) {
  const FeatureSwitches switches =
      FeatureSwitches::decode(little_endian::load<int32_t>(scan.baseHeader.data() + 424));
  // After the last removal, appends lie one behind another inside the file; the proofs
  // before it are not read (its state binds them), so what is read stays within the files.
  const size_t firstRead = scan.firstRead();
  std::vector<bool> readable(scan.changes.size(), false);
  int64_t appendsEnd = kContainerHeaderSize;
  for (size_t k = 0; k < scan.changes.size(); ++k) {
    const Change& change = scan.changes[k];
    if (change.type == Type::kRemoved && k == scan.lastRemoved) {
      // Only the last removal's move is read: a later removal may free what an earlier one
      // moved for appends to overwrite, and it vouches for the earlier one.
      readable[k] = change.imaged;
    } else if (k >= firstRead &&
               (change.type == Type::kAppended || change.type == Type::kRewritten)) {
      // The record need not lie inside the file: an image may hold the bytes a power cut
      // kept from it. Reading stops where neither the file nor an image goes.
      const RecordEntry r = RecordEntry::decode(change.payload.data());
      bool fits = r.offset >= kContainerHeaderSize && r.offset <= kFarthestOffset && r.length > 0;
      if (change.type == Type::kAppended) {
        fits = fits && r.offset >= appendsEnd;
        if (fits) appendsEnd = r.offset + r.length;
      } else {
        fits = fits && change.imaged;
      }
      readable[k] = fits;
    }
  }
  Overlay overlay;
  size_t image = scan.images.size();
  for (size_t k = scan.changes.size(); k-- > 0;) {
    while (image > 0 && scan.images[image - 1].changesBefore > k) {
      const Image& i = scan.images[--image];
      overlay.put(i.offset, i.length, i.bytesAt);
    }
    Change& change = scan.changes[k];
    if (!readable[k]) continue;
    if (change.type == Type::kRemoved) {
      const RemovalEntry r = RemovalEntry::decode(change.payload.data());
      uint32_t sum = 1;
      change.proven = sumOf(overlay, container, journal, r.destination, r.length, sum) &&
                      sum == r.moved;
    } else {
      const RecordEntry r = RecordEntry::decode(change.payload.data());
      change.proven = recordProven(overlay, container, journal, switches, r);
    }
  }
}

size_t payloadSizeFor(Type type) {
  switch (type) {
    case Type::kAppended:
    case Type::kRewritten:
      return RecordEntry::kSize;
    case Type::kRemoved:
      return RemovalEntry::kSize;
    case Type::kClosing:
      return kContainerHeaderSize;
    default:
      return 0;
  }
}

}  // namespace

void OverlaidFile::readOnly() { throw IOException("Bad file descriptor"); }

void Overlay::put(int64_t offset, int64_t length, int64_t bytesAt) {
  if (length <= 0) return;
  const int64_t end = offset + length;
  // Cut the segments that reach into [offset, end) down to what lies outside it.
  auto it = segments_.lower_bound(offset);
  if (it != segments_.begin()) {
    auto previous = std::prev(it);
    const int64_t previousEnd = previous->first + previous->second.length;
    if (previousEnd > offset) {
      if (previousEnd > end) {
        segments_[end] = {previousEnd - end, previous->second.bytesAt + (end - previous->first)};
      }
      previous->second.length = offset - previous->first;
    }
  }
  it = segments_.lower_bound(offset);
  while (it != segments_.end() && it->first < end) {
    const int64_t segmentEnd = it->first + it->second.length;
    if (segmentEnd > end) {
      const Segment rest{segmentEnd - end, it->second.bytesAt + (end - it->first)};
      segments_.erase(it);
      segments_[end] = rest;
      break;
    }
    it = segments_.erase(it);
  }
  segments_[offset] = {length, bytesAt};
}

int32_t Overlay::read(platform::File& base, platform::File& journal, int64_t position, uint8_t* to,
                      int32_t length) const {
  // The overlay's bytes are there whether or not the file reaches that far, so that what a
  // read finds does not hang on where a later write left the file's end.
  int64_t present = base.read(position, to, length);
  const int64_t end = position + length;
  auto it = segments_.upper_bound(position);
  if (it != segments_.begin()) --it;
  for (; it != segments_.end() && it->first < end; ++it) {
    const int64_t from = std::max(position, it->first);
    const int64_t until = std::min(end, it->first + it->second.length);
    if (from >= until) continue;
    if (from > position + present) break;  // a gap past the file's end: nothing beyond it
    const auto n = static_cast<int32_t>(until - from);
    if (journal.read(it->second.bytesAt + (from - it->first), to + (from - position), n) != n)
      throw IOException("File corrupted");
    present = std::max(present, until - position);
  }
  return static_cast<int32_t>(present);
}

std::vector<Overlay::Range> Overlay::ranges() const {
  std::vector<Range> all;
  for (const auto& [offset, segment] : segments_)
    all.push_back({offset, segment.length, segment.bytesAt});
  return all;
}

int32_t BaseView::read(int64_t position, uint8_t* buffer, int32_t length) {
  int32_t done = 0;
  while (done < length) {
    const int64_t at = position + done;
    const int32_t want = length - done;
    int32_t got = 0;
    if (at < kContainerHeaderSize) {
      got = static_cast<int32_t>(std::min<int64_t>(want, kContainerHeaderSize - at));
      std::memcpy(buffer + done, header_.data() + at, static_cast<size_t>(got));
    } else if (at < tailOffset_) {
      got = container_.read(at, buffer + done,
                            static_cast<int32_t>(std::min<int64_t>(want, tailOffset_ - at)));
    } else if (at - tailOffset_ < static_cast<int64_t>(tail_.size())) {
      got = static_cast<int32_t>(
          std::min<int64_t>(want, static_cast<int64_t>(tail_.size()) - (at - tailOffset_)));
      std::memcpy(buffer + done, tail_.data() + (at - tailOffset_), static_cast<size_t>(got));
    }
    if (got <= 0) break;
    done += got;
  }
  return done;
}

void BaseView::write(int64_t, const uint8_t*, int32_t) { throw IOException("Bad file descriptor"); }
void BaseView::truncate(int64_t) { throw IOException("Bad file descriptor"); }

Scan scanJournal(platform::File& journal, platform::File& container) {
  Scan scan;
  Reader reader(journal);
  switch (reader.start()) {
    case Reader::Start::kShort:
    case Reader::Start::kTorn:
      return scan;  // R1
    case Reader::Start::kNotJournal:
      scan.outcome = Scan::Outcome::kNotAJournal;  // R2
      return scan;
    case Reader::Start::kValid:
      break;
  }
  scan.header = reader.header();

  // The starting state: its header, its tail in pieces without gaps, the seal.
  EntryRef entry;
  std::vector<uint8_t> kept;
  bool sealed = false;
  while (!sealed && reader.next(entry, kept)) {
    if (entry.type == Type::kBaseHeader && scan.baseHeader.empty() &&
        kept.size() == static_cast<size_t>(kContainerHeaderSize)) {
      scan.baseHeader = kept;
    } else if (entry.type == Type::kBaseTail && !scan.baseHeader.empty() && kept.size() >= 8) {
      const int64_t offset = little_endian::load<int64_t>(kept.data());
      if (scan.tail.empty()) scan.tailOffset = offset;
      // Offsets a file can have, so that the tail's end stays in range.
      if (offset < kContainerHeaderSize || offset > kFarthestOffset ||
          offset != scan.tailOffset + static_cast<int64_t>(scan.tail.size()))
        return scan;
      scan.tail.insert(scan.tail.end(), kept.begin() + 8, kept.end());
    } else if (entry.type == Type::kSealed && entry.length == 0 && !scan.tail.empty()) {
      sealed = true;
    } else {
      return scan;  // R1: never sealed
    }
  }
  if (!sealed) return scan;

  // The changes and the images, in journal order.
  while (reader.next(entry, kept)) {
    if (entry.type == Type::kBefore) {
      if (kept.size() < 16) break;
      const BeforeEntry head = BeforeEntry::decodeRange(kept.data());
      // An image of bytes no file can hold ends what can be read, like a damaged entry.
      if (head.offset < kContainerHeaderSize || head.offset > kFarthestOffset ||
          head.length < 0 || head.length > kPieceSize ||
          entry.length != BeforeEntry::headSizeFor(head.offset, head.length) + head.length)
        break;
      BeforeEntry sums = head;
      sums.readSums(kept.data());
      Image image;
      image.offset = head.offset;
      image.length = head.length;
      image.wasDurable = (head.flags & BeforeEntry::kWasDurable) != 0;
      image.after = std::move(sums.after);
      const int32_t headSize = BeforeEntry::headSizeFor(head.offset, head.length);
      image.bytesAt = entry.payloadPosition + headSize;
      image.changesBefore = scan.changes.size();
      scan.images.push_back(std::move(image));
      continue;
    }
    const size_t size = payloadSizeFor(entry.type);
    if ((size != 0 && kept.size() != size) ||
        (entry.type != Type::kHeaderBlock && size == 0))
      break;  // not an entry a writer makes: the end of what can be read
    if (entry.type == Type::kRemoved) scan.lastRemoved = scan.changes.size();
    scan.changes.push_back({entry.type, kept, false});
  }
  scan.end = reader.position();
  for (size_t k = 0; k < scan.changes.size(); ++k) {
    Change& change = scan.changes[k];
    if (change.type == Type::kRewritten) {
      const RecordEntry r = RecordEntry::decode(change.payload.data());
      change.imaged = r.length > 0 && imagesCover(scan, k, r.offset, r.length);
    } else if (change.type == Type::kRemoved) {
      const RemovalEntry r = RemovalEntry::decode(change.payload.data());
      change.imaged = r.length >= 0 && r.length <= kFarthestOffset &&
                      imagesCover(scan, k, r.destination, r.length);
    }
  }

  // R3: the journal names this file, as the starting state or a close of it left it.
  uint8_t found[kContainerHeaderSize] = {};
  const int32_t foundLength = container.read(0, found, kContainerHeaderSize);
  // A create that began its journal over an older file and was stopped before it emptied
  // it: nothing has changed since, and the file is as long as it was then.
  // Its starting state is then an empty container, its tail right behind the header.
  scan.createNotYetEmptied = (scan.header.flags & kFlagNewContainer) != 0 &&
                                   scan.changes.empty() && scan.images.empty() &&
                                   little_endian::load<int32_t>(scan.baseHeader.data() + 428) == 0 &&
                                   scan.tailOffset == kContainerHeaderSize &&
                                   scan.header.startLength > 0 &&
                                   container.length() == scan.header.startLength;
  if (!(scan.header.container == container.identity()) ||
      !(scan.createNotYetEmptied || headerNamesContainer(scan, found, foundLength))) {
    scan.outcome = Scan::Outcome::kForeign;
    return scan;
  }
  // R4: the last close wrote its header, and nothing changed after it.
  for (size_t k = scan.changes.size(); k-- > 0;) {
    const Change& change = scan.changes[k];
    if (change.type == Type::kClosing) {
      const bool imagesAfter =
          !scan.images.empty() && scan.images.back().changesBefore > k;
      // A close that leaves the header as it was (the same count and sizes) cannot be told
      // from one that never wrote it: recovering it again gives the same state.
      const bool sameAsStart =
          (scan.header.flags & kFlagNewContainer) == 0 &&
          std::memcmp(scan.baseHeader.data(), change.payload.data(), kContainerHeaderSize) == 0;
      if (!imagesAfter && !sameAsStart && foundLength == kContainerHeaderSize &&
          std::memcmp(found, change.payload.data(), kContainerHeaderSize) == 0 &&
          announcedLength(found) == container.length()) {
        scan.outcome = Scan::Outcome::kCommitted;
        return scan;
      }
      break;
    }
    if (isChangeOfState(change.type)) break;
  }
  scan.outcome = Scan::Outcome::kRecover;
  prove(scan, journal, container);
  return scan;
}

namespace {

// Byte ranges, merged as they are added.
class Ranges {
 public:
  void add(int64_t from, int64_t to) {
    if (from >= to) return;
    auto it = ranges_.upper_bound(from);
    if (it != ranges_.begin() && std::prev(it)->second >= from) {
      --it;
      from = it->first;
      to = std::max(to, it->second);
      it = ranges_.erase(it);
    }
    while (it != ranges_.end() && it->first <= to) {
      to = std::max(to, it->second);
      it = ranges_.erase(it);
    }
    ranges_[from] = to;
  }
  bool covers(int64_t from, int64_t to) const {
    if (from >= to) return true;
    const auto it = ranges_.upper_bound(from);
    return it != ranges_.begin() && std::prev(it)->second >= to;
  }

 private:
  std::map<int64_t, int64_t> ranges_;  // start -> end
};

}  // namespace

std::vector<const Image*> imagesUnderWay(const Scan& scan, size_t applied) {
  std::vector<const Image*> pending;
  for (const Image& image : scan.images) {
    // Before the last removal everything was done and flushed (W4).
    if (scan.lastRemoved != Scan::kNone && image.changesBefore <= scan.lastRemoved) continue;
    const size_t owner = image.changesBefore;
    const bool accounted = owner < applied && scan.changes[owner].imaged;
    if (!accounted && image.length > 0) pending.push_back(&image);
  }
  return pending;
}

bool imagesFit(const Scan& scan, const std::vector<const Image*>& pending, size_t applied,
               int64_t recordsEnd, platform::File& container, platform::File& journal) {
  // The ranges whose bytes an applied change proved: the records of appends and rewrites
  // after the last removal.
  Ranges known;
  for (size_t k = scan.firstRead(); k < applied && k < scan.changes.size(); ++k) {
    const Change& change = scan.changes[k];
    if (change.type != Type::kAppended && change.type != Type::kRewritten) continue;
    const RecordEntry r = RecordEntry::decode(change.payload.data());
    known.add(r.offset, r.offset + r.length);
  }
  // Bytes that were not on the disk may hold whatever it had there before: what puts them
  // back must be what a proven change wrote there, or an earlier write under way.
  for (const Image* image : pending) {
    const int64_t end = std::min<int64_t>(image->offset + image->length, recordsEnd);
    if (!image->wasDurable && !known.covers(image->offset, end)) return false;
    known.add(image->offset, end);
  }
  // Bytes that were on the disk hold, in each part of a sector an image covers, what it held
  // or what was about to be written there: as the file has them, or with the writes under
  // way after it undone (a later write may or may not have landed in that sector). The
  // images are checked newest first, each beside the file with the later ones put back.
  Overlay later;
  std::vector<uint8_t> now(kSectorSize), undone(kSectorSize), before(kSectorSize);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    const Image* image = *it;
    if (image->wasDurable) {
      for (int32_t k = 0; k < static_cast<int32_t>(image->after.size()); ++k) {
        int64_t from = 0, to = 0;
        sectorSpan(image->offset, image->length, k, from, to);
        // A sector cut by the records' end holds bytes no state needs: only its part below
        // is written back, and it is not checked.
        if (to > recordsEnd) break;
        const auto n = static_cast<int32_t>(to - from);
        const auto size = static_cast<size_t>(n);
        if (container.read(from, now.data(), n) != n ||
            later.read(container, journal, from, undone.data(), n) != n ||
            journal.read(image->bytesAt + (from - image->offset), before.data(), n) != n)
          return false;
        const uint32_t after = image->after[static_cast<size_t>(k)];
        const bool fits = checksum(now.data(), size) == after ||
                          checksum(undone.data(), size) == after ||
                          std::memcmp(now.data(), before.data(), size) == 0 ||
                          std::memcmp(undone.data(), before.data(), size) == 0;
        if (!fits) return false;
      }
    }
    later.put(image->offset, std::min<int64_t>(image->length, recordsEnd - image->offset),
              image->bytesAt);
  }
  return true;
}

Overlay rollback(const std::vector<const Image*>& pending, int64_t recordsEnd) {
  Overlay overlay;
  for (auto image = pending.rbegin(); image != pending.rend(); ++image) {
    const int64_t length = std::min<int64_t>((*image)->length, recordsEnd - (*image)->offset);
    overlay.put((*image)->offset, length, (*image)->bytesAt);
  }
  return overlay;
}

}  // namespace orv::journal
