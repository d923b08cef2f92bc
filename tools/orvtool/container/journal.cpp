/*
 * Reads the journal beside a container from its raw bytes and turns it into a summary and into
 * sentences about it. readJournal drives the work: it checks the file header, has readStart take
 * the starting state up to the seal, then draws entries one by one from JournalFile and lets apply
 * follow the subfile count through them. That order matters, since JournalFile only moves forward
 * and a change can be judged only against the count before it. The text functions work from the
 * finished summary and read no file.
 */
#include "container/journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "coding/little_endian.h"
#include "container/signature.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// The journal's constants, copied on purpose, as the verifier copies the container's.
constexpr char kMagic[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr uint32_t kVersion = 1;
// Eight magic bytes, a 4-byte version, 4 bytes that only the checksum looks at, and the 8-byte
// checksum of the first 16: 24 in all.
constexpr int64_t kFileHeaderSize = 24;
constexpr int64_t kEntryOverhead = 16;  // type, payload length, checksum
constexpr int64_t kContainerHeaderSize = 504;

enum Type : uint32_t {
  kCommitted = 1,
  kCommittedTail = 2,
  kSealed = 3,
  kAppended = 4,
  kBefore = 5,
  kRewritten = 6,
  kDeleted = 7,
  kKept = 8,
  kHeaderBlock = 9,
};

// Bytes of a payload kept for reading its fields: the largest is the committed header's.
constexpr int64_t kPayloadKept = kContainerHeaderSize;

int32_t int32At(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<int32_t>(little_endian::load<uint32_t>(bytes.data() + at));
}

std::string plural(int64_t n, const std::string& adjective, const char* one, const char* many) {
  return std::to_string(n) + " " + adjective + (n == 1 ? one : many);
}

// One complete entry: its type, its payload length and its first payload bytes.
struct Entry {
  uint32_t type = 0;
  int64_t length = 0;
  std::vector<unsigned char> head;
};

class JournalFile {
 public:
  // Anything but a regular file there stays unopened (and so unreadable): a FIFO would wait.
  explicit JournalFile(const std::string& path) {
    if (platform::fileStatus(path).type != platform::FileType::kRegular) return;
    stream_.open(text::filePath(path), std::ios::binary);
    if (!stream_) return;
    stream_.seekg(0, std::ios::end);
    size_ = static_cast<int64_t>(stream_.tellg());
    stream_.seekg(0);
    readable_ = static_cast<bool>(stream_);
  }
  bool readable() const { return readable_; }
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }

  bool read(unsigned char* to, int64_t count) {
    stream_.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count));
    if (stream_.gcount() != count) return false;
    position_ += count;
    return true;
  }

  // The next entry when it is complete and its checksum matches; its stored length is
  // trusted only as far as the bytes that are there.
  bool next(Entry& entry) {
    const int64_t start = position_;
    if (size_ - start < kEntryOverhead) return false;
    unsigned char head[8];
    if (!read(head, 8)) return false;
    entry.type = static_cast<uint32_t>(little_endian::load<uint32_t>(head));
    entry.length = static_cast<int64_t>(little_endian::load<uint32_t>(head + 4));
    // The payload length is held against what is left after the 16 bytes of overhead, before any
    // payload is read. With 100 bytes left, a length of 84 passes and 85 ends the reading.
    if (entry.length > size_ - start - kEntryOverhead) return false;
    uLong sum = adler32(adler32(0L, Z_NULL, 0), head, 8);
    // Only the first 504 bytes are kept while the whole payload goes through the checksum, so
    // memory stays bounded however long the entry is. A payload of 70000 bytes is read as 65536
    // and 4464, and only the first piece fills the head.
    entry.head.assign(static_cast<size_t>(std::min(entry.length, kPayloadKept)), 0);
    unsigned char chunk[65536];
    for (int64_t done = 0; done < entry.length;) {
      const int64_t n = std::min<int64_t>(entry.length - done, sizeof chunk);
      if (!read(chunk, n)) return false;
      if (done < kPayloadKept) {
        std::memcpy(entry.head.data() + done, chunk,
                    static_cast<size_t>(std::min(n, kPayloadKept - done)));
      }
      sum = adler32(sum, chunk, static_cast<uInt>(n));
      done += n;
    }
    unsigned char stored[8];
    if (!read(stored, 8)) return false;
    // The field is 8 bytes wide but Adler-32 gives 32 bits, so its upper half must be zero. On a
    // mismatch position_ already lies past the entry, which is why readJournal keeps its own mark
    // of the last good end.
    return little_endian::load<uint64_t>(stored) == static_cast<uint32_t>(sum);
  }

 private:
  std::ifstream stream_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  bool readable_ = false;
};

bool isJournalHeader(const unsigned char* b) {
  return std::memcmp(b, kMagic, sizeof kMagic) == 0 &&
         little_endian::load<uint32_t>(b + 8) == kVersion &&
         little_endian::load<uint64_t>(b + 16) ==
             static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), b, 16));
}

// The starting state: the committed header, the tail pieces from the records' end on, and the
// seal. Anything else before the seal leaves the journal unsealed, as the recovery takes it.
bool readStart(JournalFile& file, JournalSummary& summary) {
  Entry entry;
  if (!file.next(entry) || entry.type != kCommitted || entry.length != kContainerHeaderSize)
    return false;
  // The count at byte 428 is read only once the length is known to be 504, so the kept head surely
  // reaches it.
  summary.closedSubfiles = int32At(entry.head, 428);
  bool tail = false;
  while (file.next(entry)) {
    if (entry.type == kCommittedTail && entry.length >= 8) {
      // The first tail piece starts with the offset where the records end; later pieces leave
      // recordsEnd alone. A tail piece under 8 bytes falls to the other branch and fails there, as
      // its type is not the seal's.
      if (!tail)
        summary.recordsEnd = static_cast<int64_t>(little_endian::load<uint64_t>(entry.head.data()));
      tail = true;
    } else {
      return entry.type == kSealed && tail && summary.recordsEnd >= kContainerHeaderSize;
    }
  }
  return false;
}

// Whether a change fits the subfile count `count` as it stands, and the count after it.
bool apply(const Entry& entry, int32_t& count) {
  switch (entry.type) {
    case kAppended:
    case kRewritten: {
      if (entry.length != 28) return false;
      const int32_t index = int32At(entry.head, 0);
      if (entry.type == kAppended) {
        // An append must carry the next free index: with 5 subfiles only index 5 fits. The limit
        // test keeps the increment from overflowing.
        if (index != count || count == INT32_MAX) return false;
        ++count;
        return true;
      }
      return index >= 0 && index < count;
    }
    case kDeleted:
    case kKept: {
      if (entry.length != 24) return false;
      const int32_t first = int32At(entry.head, 0), last = int32At(entry.head, 4);
      if (first < 0 || first > last || last >= count) return false;
      // The range includes both ends: with 10 subfiles, first 2 and last 4 make 3, so a deletion
      // leaves 7 and a keep leaves 3.
      const int32_t range = last - first + 1;
      count = entry.type == kKept ? range : count - range;
      return true;
    }
    case kHeaderBlock:
      return true;
    default:
      return false;
  }
}

// A container's header is written by its first close; until then its file starts without one.
bool hasHeader(const std::string& container) {
  std::ifstream stream(text::filePath(container), std::ios::binary);
  unsigned char bytes[kContainerSignatureBytes];
  if (!stream.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  return startsWithContainerSignature(bytes, sizeof bytes);
}

}  // namespace

std::string ChangeCounts::text(const std::string& adjective) const {
  const std::string a = adjective.empty() ? "" : adjective + " ";
  std::vector<std::string> parts;
  if (appends > 0) parts.push_back(plural(appends, a, "append", "appends"));
  if (rewrites > 0) parts.push_back(plural(rewrites, a, "rewrite", "rewrites"));
  // Deletions and keeps share one part because removedSubfiles is their common total, put once in
  // parentheses behind both.
  if (deletions + keeps > 0) {
    std::string removals;
    if (deletions > 0) removals = plural(deletions, a, "deletion", "deletions");
    if (keeps > 0) removals += (removals.empty() ? "" : ", ") + plural(keeps, a, "keep", "keeps");
    if (removedSubfiles > 0)
      removals += " (" + plural(removedSubfiles, "", "subfile", "subfiles") + " removed)";
    parts.push_back(removals);
  }
  if (headerBlocks > 0)
    parts.push_back(plural(headerBlocks, a, "header block change", "header block changes"));
  if (others > 0)
    parts.push_back(plural(others, a, "entry of no known kind", "entries of no known kind"));
  if (parts.empty()) return "no change";
  std::string joined;
  // Two parts give "2 appends and 1 rewrite", three give "2 appends, 1 rewrite and 1 deletion".
  for (size_t i = 0; i < parts.size(); ++i) {
    joined += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return joined;
}

ChangeCounts JournalSummary::counts(size_t first, size_t last) const {
  ChangeCounts c;
  for (size_t i = first; i < last && i < changes.size(); ++i) {
    // subfilesAfter(i) is the count before change i, as it looks at change i - 1. The difference
    // is taken only for fitting changes, since the others carry -1 in place of a count.
    const int64_t before = subfilesAfter(i);
    switch (changes[i].type) {
      case kAppended:
        ++c.appends;
        break;
      case kRewritten:
        ++c.rewrites;
        break;
      case kDeleted:
      case kKept:
        ++(changes[i].type == kDeleted ? c.deletions : c.keeps);
        if (i < fitting) c.removedSubfiles += before - changes[i].subfilesAfter;
        break;
      case kHeaderBlock:
        ++c.headerBlocks;
        break;
      default:
        ++c.others;
        break;
    }
  }
  return c;
}

std::string JournalSummary::startText() const {
  if (newContainer) return "a new container";
  return "the " + std::to_string(closedSubfiles) +
         (closedSubfiles == 1 ? " subfile" : " subfiles") + " of the last close";
}

JournalSummary readJournal(const std::string& path) {
  JournalSummary summary;
  JournalFile file(journalPathFor(path));
  if (!file.readable()) return summary;
  // Each state is set before the check that could leave it standing, so an early return reports
  // how far the reading got.
  summary.state = JournalSummary::State::kNotAJournal;
  unsigned char header[kFileHeaderSize];
  if (file.size() < kFileHeaderSize || !file.read(header, kFileHeaderSize) ||
      !isJournalHeader(header))
    return summary;
  summary.state = JournalSummary::State::kUnsealed;
  if (!readStart(file, summary)) return summary;
  summary.state = JournalSummary::State::kSealed;
  summary.newContainer = !hasHeader(path);

  int64_t complete = file.position();
  int32_t count = summary.closedSubfiles;
  bool fits = count >= 0;
  Entry entry;
  while (file.next(entry)) {
    complete = file.position();
    if (entry.type == kBefore) continue;  // an image of bytes, not a change
    // After the first change that does not fit, apply is not called again: later changes are still
    // listed, but with -1, and fitting stays where it was.
    fits = fits && apply(entry, count);
    summary.changes.push_back({entry.type, fits ? count : -1});
    if (fits) summary.fitting = summary.changes.size();
  }
  // Counts from the end of the last complete entry, so a damaged entry takes everything after it
  // along, even entries that would read well.
  summary.unfinishedBytes = file.size() - complete;
  return summary;
}

std::string describe(const JournalSummary& journal) {
  switch (journal.state) {
    case JournalSummary::State::kUnreadable:
      return "a journal beside it cannot be read";
    case JournalSummary::State::kNotAJournal:
      return "the file beside it named as its journal holds no journal";
    case JournalSummary::State::kUnsealed:
      return "a journal beside it was never completed";
    case JournalSummary::State::kSealed:
      break;
  }
  return "a journal beside it holds " + journal.startText() + " and " + journal.allCounts().text() +
         " since" + (journal.unfinishedBytes > 0 ? ", then an unfinished entry" : "");
}

}  // namespace orvtool
