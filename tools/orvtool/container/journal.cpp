#include "container/journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "coding/little_endian.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// The journal's constants, copied on purpose, as the verifier copies the container's.
constexpr char kMagic[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '2'};
constexpr size_t kMagicFamily = 7;  // "ORVJRNL": every layout's magic ends in its version
constexpr uint32_t kVersion = 2;
constexpr int64_t kFileHeaderSize = 48;
constexpr int64_t kEntryOverhead = 16;  // type, payload length, checksum
constexpr int64_t kContainerHeaderSize = 504;
constexpr int64_t kChecksummedHeader = 496;
constexpr uint32_t kFlagNewContainer = 1;
constexpr int64_t kPieceSize = int64_t{1} << 20;
constexpr int64_t kSectorSize = 512;
constexpr int64_t kFarthestOffset = int64_t{1} << 62;  // no file reaches past it
constexpr int64_t kRecordEntrySize = 28;
constexpr int64_t kRemovalEntrySize = 52;

enum Type : uint32_t {
  kBaseHeader = 1,
  kBaseTail = 2,
  kSealed = 3,
  kAppended = 4,
  kBefore = 5,
  kRewritten = 6,
  kRemoved = 7,
  kHeaderBlock = 8,
  kClosing = 9,
};
enum RemovalKind : uint32_t { kDeleted = 1, kKept = 2 };

// Bytes of a payload kept for reading its fields: the largest are the headers'.
constexpr int64_t kPayloadKept = kContainerHeaderSize;

using Header = std::vector<unsigned char>;  // a container's 504 header bytes

uint32_t adler(const unsigned char* bytes, size_t length) {
  return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), bytes, static_cast<uInt>(length)));
}

int32_t int32At(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<int32_t>(little_endian::load<uint32_t>(bytes.data() + at));
}
int64_t int64At(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<int64_t>(little_endian::load<uint64_t>(bytes.data() + at));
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
    readable_ = static_cast<bool>(stream_) && size_ >= 0;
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

// What the journal's first bytes make of it: a whole header of this layout, a header cut short
// or torn (nothing was changed yet), another layout's, or no journal. A file shorter than a
// header is taken for one cut short unless its first 8 bytes are there and are no magic.
enum class Start { kValid, kCutShort, kOtherVersion, kNotAJournal };

Start readHeader(JournalFile& file, unsigned char (&header)[kFileHeaderSize]) {
  const int64_t size = std::min(file.size(), kFileHeaderSize);
  std::memset(header, 0, sizeof header);
  if (!file.read(header, size)) return Start::kNotAJournal;
  const bool magic = size >= 8 && std::memcmp(header, kMagic, sizeof kMagic) == 0;
  const bool family = size >= 8 && std::memcmp(header, kMagic, kMagicFamily) == 0;
  if (size < kFileHeaderSize) {
    if (size < 8 || magic) return Start::kCutShort;
    return family ? Start::kOtherVersion : Start::kNotAJournal;
  }
  if (magic && little_endian::load<uint32_t>(header + 8) == kVersion &&
      little_endian::load<uint64_t>(header + 40) == adler(header, 40)) {
    return Start::kValid;
  }
  // A header whose bytes never reached the disk reads as zeros.
  if (magic ||
      std::all_of(header, header + kFileHeaderSize, [](unsigned char b) { return b == 0; }))
    return Start::kCutShort;
  return family ? Start::kOtherVersion : Start::kNotAJournal;
}

// The starting state: its header, the tail pieces from the records' end on without gaps, and
// the seal. Anything else before the seal leaves the journal cut short, as recovery takes it.
bool readStart(JournalFile& file, Header& baseHeader) {
  Entry entry;
  int64_t tailOffset = 0, tailBytes = 0;
  while (file.next(entry)) {
    if (entry.type == kBaseHeader && baseHeader.empty() && entry.length == kContainerHeaderSize) {
      baseHeader = entry.head;
    } else if (entry.type == kBaseTail && !baseHeader.empty() && entry.length >= 8) {
      const int64_t offset = int64At(entry.head, 0);
      if (tailBytes == 0) tailOffset = offset;
      if (offset < kContainerHeaderSize || offset - tailOffset != tailBytes) return false;
      tailBytes += entry.length - 8;
    } else {
      return entry.type == kSealed && tailBytes > 0;
    }
  }
  return false;
}

int64_t sectorCount(int64_t offset, int64_t length) {
  if (length <= 0) return 0;
  return (offset + length - 1) / kSectorSize - offset / kSectorSize + 1;
}

// An image of bytes about to be written over, laid out as a writer lays it out: offset,
// length, flags, a sum per sector touched, the bytes.
bool wellFormedImage(const Entry& entry) {
  constexpr int64_t kHead = 16;
  if (entry.length < kHead) return false;
  const int64_t offset = int64At(entry.head, 0);
  const int64_t length = int32At(entry.head, 8);
  return offset >= kContainerHeaderSize && offset <= kFarthestOffset && length >= 0 &&
         length <= kPieceSize && entry.length == kHead + 4 * sectorCount(offset, length) + length;
}

// The payload size a change entry of this type has; 0 for any size, -1 for a type that is no
// change entry.
int64_t changeSize(uint32_t type) {
  switch (type) {
    case kAppended:
    case kRewritten:
      return kRecordEntrySize;
    case kRemoved:
      return kRemovalEntrySize;
    case kClosing:
      return kContainerHeaderSize;
    case kHeaderBlock:
      return 0;
    default:
      return -1;
  }
}

using Kind = JournalSummary::Change::Kind;

Kind kindOf(const Entry& entry) {
  switch (entry.type) {
    case kAppended:
      return Kind::kAppend;
    case kRewritten:
      return Kind::kRewrite;
    case kRemoved:
      return static_cast<uint32_t>(int32At(entry.head, 0)) == kKept ? Kind::kKeep : Kind::kDeletion;
    default:
      return Kind::kHeaderBlock;
  }
}

// Whether a change fits the subfile count `count` as it stands, and the count after it.
bool apply(const Entry& entry, int32_t& count) {
  switch (entry.type) {
    case kAppended:
    case kRewritten: {
      const int32_t index = int32At(entry.head, 0);
      if (entry.type == kAppended) {
        if (index != count || count == INT32_MAX) return false;
        ++count;
        return true;
      }
      return index >= 0 && index < count;
    }
    case kRemoved: {
      const auto kind = static_cast<uint32_t>(int32At(entry.head, 0));
      const int32_t first = int32At(entry.head, 4), last = int32At(entry.head, 8);
      if ((kind != kDeleted && kind != kKept) || first < 0 || first > last || last >= count)
        return false;
      const int32_t range = last - first + 1;
      count = kind == kKept ? range : count - range;
      return true;
    }
    default:
      return true;
  }
}

// The length of the file a container's header describes: it ends after the directory checksum.
int64_t announcedLength(const Header& header) {
  const int64_t blockOffset = int64At(header, 456);
  const int64_t blockSize = int32At(header, 488);
  if (blockOffset < 0 || blockSize < 0 || blockOffset > INT64_MAX - blockSize - 8) return -1;
  return blockOffset + blockSize + 8;
}

struct ContainerStart {
  Header header;  // up to 504 bytes: fewer when the file is shorter
  int64_t length = 0;
};

// None when it cannot be read, as on Windows while an orvlib has it open.
std::optional<ContainerStart> readContainerStart(const std::string& path) {
  ContainerStart start;
  std::ifstream stream(text::filePath(path), std::ios::binary);
  if (!stream) return std::nullopt;
  stream.seekg(0, std::ios::end);
  start.length = static_cast<int64_t>(stream.tellg());
  stream.seekg(0);
  start.header.assign(kContainerHeaderSize, 0);
  stream.read(reinterpret_cast<char*>(start.header.data()), kContainerHeaderSize);
  start.header.resize(static_cast<size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
  return start;
}

// The container's first bytes as the journal allows them: the starting state's header (zeros,
// or none, for a new container), a close's, or what a torn write of a close's header over the
// starting one leaves (each byte one of theirs).
bool headerNamesContainer(const Header& found, bool newContainer, const Header& baseHeader,
                          const std::vector<Header>& closings) {
  const Header start = newContainer ? Header(kContainerHeaderSize, 0) : baseHeader;
  // Bytes a new container's file does not reach were never written.
  auto matches = [&](const Header& candidate, size_t i) {
    return i < found.size() ? found[i] == candidate[i] : newContainer && &candidate == &start;
  };
  auto all = [&](auto&& byteFits) {
    for (size_t i = 0; i < static_cast<size_t>(kContainerHeaderSize); ++i) {
      if (!byteFits(i)) return false;
    }
    return true;
  };
  if (all([&](size_t i) { return matches(start, i); })) return true;
  return std::any_of(closings.begin(), closings.end(), [&](const Header& closing) {
    return all([&](size_t i) { return matches(start, i) || matches(closing, i); });
  });
}

bool validContainerHeader(const Header& header) {
  return little_endian::load<uint64_t>(header.data() + kChecksummedHeader) ==
         adler(header.data(), kChecksummedHeader);
}

}  // namespace

std::string journalPathFor(const std::string& container) {
  const std::string resolved = platform::resolvedPath(container);
  std::error_code error;
  const std::filesystem::path given =
      std::filesystem::absolute(text::filePath(container), error).lexically_normal();
  if (error || given == text::filePath(resolved)) return container + "-journal";
  return resolved + "-journal";
}

std::string ChangeCounts::text(const std::string& adjective) const {
  const std::string a = adjective.empty() ? "" : adjective + " ";
  std::vector<std::string> parts;
  if (appends > 0) parts.push_back(plural(appends, a, "append", "appends"));
  if (rewrites > 0) parts.push_back(plural(rewrites, a, "rewrite", "rewrites"));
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
  if (parts.empty()) return "no change";
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    joined += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return joined;
}

ChangeCounts JournalSummary::counts(size_t first, size_t last) const {
  ChangeCounts c;
  for (size_t i = first; i < last && i < changes.size(); ++i) {
    switch (changes[i].kind) {
      case Change::Kind::kAppend:
        ++c.appends;
        break;
      case Change::Kind::kRewrite:
        ++c.rewrites;
        break;
      case Change::Kind::kDeletion:
      case Change::Kind::kKeep:
        ++(changes[i].kind == Change::Kind::kDeletion ? c.deletions : c.keeps);
        if (i < fitting) c.removedSubfiles += subfilesAfter(i) - changes[i].subfilesAfter;
        break;
      case Change::Kind::kHeaderBlock:
        ++c.headerBlocks;
        break;
    }
  }
  return c;
}

std::optional<size_t> JournalSummary::appliedFor(int64_t count) const {
  for (size_t n = fitting + 1; n-- > 0;) {
    if (subfilesAfter(n) == count) return n;
  }
  return std::nullopt;
}

std::string JournalSummary::startText() const {
  if (newContainer) return "a new container";
  return "the " + std::to_string(closedSubfiles) +
         (closedSubfiles == 1 ? " subfile" : " subfiles") + " of the last close";
}

std::string JournalSummary::holdings() const {
  return startText() + " and " + allCounts().text() + " since" +
         (unfinishedBytes > 0 ? ", then an unfinished entry" : "");
}

JournalSummary readJournal(const std::string& path) {
  using State = JournalSummary::State;
  JournalSummary summary;
  summary.path = journalPathFor(path);
  if (platform::fileStatus(summary.path).type == platform::FileType::kMissing) return summary;
  summary.state = State::kUnreadable;
  JournalFile file(summary.path);
  if (!file.readable()) return summary;

  unsigned char header[kFileHeaderSize];
  switch (readHeader(file, header)) {
    case Start::kNotAJournal:
      summary.state = State::kNotAJournal;
      return summary;
    case Start::kOtherVersion:
      summary.state = State::kOtherVersion;
      summary.version.assign(reinterpret_cast<const char*>(header), sizeof kMagic);
      return summary;
    case Start::kCutShort:
      summary.state = State::kUnfinished;
      return summary;
    case Start::kValid:
      break;
  }
  Header baseHeader;
  summary.state = State::kUnfinished;
  if (!readStart(file, baseHeader)) return summary;
  summary.newContainer = (little_endian::load<uint32_t>(header + 12) & kFlagNewContainer) != 0;
  summary.closedSubfiles = int32At(baseHeader, 428);

  // The changes, and the closes begun among them. An entry no writer makes ends what is read,
  // as a damaged one does.
  int64_t complete = file.position();
  int32_t count = summary.closedSubfiles;
  bool fits = count >= 0;
  bool removalAfterMisfit = false;
  bool afterLastClosing = false;  // an entry of any kind follows the last CLOSING
  std::vector<Header> closings;
  Entry entry;
  while (file.next(entry)) {
    if (entry.type == kBefore) {
      if (!wellFormedImage(entry)) break;
      complete = file.position();
      afterLastClosing = true;
      continue;
    }
    const int64_t size = changeSize(entry.type);
    if (size < 0 || (size > 0 && entry.length != size)) break;
    complete = file.position();
    if (entry.type == kClosing) {
      closings.push_back(entry.head);
      afterLastClosing = false;
      continue;
    }
    afterLastClosing = true;
    const bool fitted = fits;
    fits = fits && apply(entry, count);
    if (fitted && !fits) summary.fitting = summary.changes.size();
    if (!fitted && entry.type == kRemoved) removalAfterMisfit = true;
    summary.changes.push_back({kindOf(entry), fits ? count : -1});
  }
  if (fits) summary.fitting = summary.changes.size();
  summary.unfinishedBytes = file.size() - complete;
  summary.closings = static_cast<int>(closings.size());

  // Whether it names the container, as recovery decides before it writes anything; what
  // cannot be examined is not held against it.
  const std::optional<platform::FileIdentity> identity = platform::fileIdentity(path);
  const std::optional<ContainerStart> found = readContainerStart(path);
  if (identity && (little_endian::load<uint64_t>(header + 16) != identity->volume ||
                   little_endian::load<uint64_t>(header + 24) != identity->index)) {
    summary.state = State::kOtherFile;
  } else if (found &&
             !headerNamesContainer(found->header, summary.newContainer, baseHeader, closings)) {
    // A starting header that does not match itself is what the journal got wrong.
    summary.state = validContainerHeader(baseHeader) ? State::kChanged : State::kDamagedStart;
  } else if (found && !closings.empty() && !afterLastClosing && found->header == closings.back() &&
             announcedLength(found->header) == found->length &&
             // A close that left the header as it was looks like one that never wrote it.
             (summary.newContainer || closings.back() != baseHeader)) {
    summary.state = State::kCommitted;
  } else if (!validContainerHeader(baseHeader)) {
    summary.state = State::kDamagedStart;  // recovery would start from it
  } else if (removalAfterMisfit) {
    summary.state = State::kNotFitting;
  } else {
    summary.state = State::kPending;
  }
  return summary;
}

std::string describe(const JournalSummary& journal) {
  using State = JournalSummary::State;
  switch (journal.state) {
    case State::kNone:
      return "no journal lies beside it";
    case State::kUnreadable:
      return "a journal beside it cannot be read";
    case State::kNotAJournal:
      return "the file beside it named as its journal holds no journal";
    case State::kOtherVersion:
      return "a journal beside it has another layout (" + journal.version +
             "), which this orvlib cannot apply";
    case State::kUnfinished:
      return "a journal beside it was cut short before anything of the container was changed";
    case State::kOtherFile:
      return "a journal beside it was written for another file";
    case State::kChanged:
      return "a journal beside it is not its own: the container was changed or replaced since "
             "the journal began";
    case State::kDamagedStart:
      return "a journal beside it holds a damaged copy of the container's last close";
    case State::kNotFitting:
      return "a journal beside it does not fit the container: a removal follows a change that "
             "does not apply to it";
    case State::kCommitted:
      return "a journal beside it is left from a close that completed";
    case State::kPending:
      break;
  }
  return "a journal beside it holds " + journal.holdings();
}

}  // namespace orvtool
