// The journal a killed writer leaves, changed by the input, beside the container it left, on a
// disk in memory. The starting points (journal_session.h) are made once a process: in three
// record layouts, a closed container and a session of calls on it (appends, rewrites, a
// delete, a keep, header block settings), the files taken after several prefixes of it, and
// the state after every prefix of its calls.
//
// Input: its first byte picks the layout and the crash point; the rest is the journal's bytes
// (the seeds are the real journals). What a mutation breaks in the framing alone is mended
// first: the identity the journal header names (the file it lies beside) and the header's
// checksum, and the checksum of every entry, walking the entries by their length fields as far
// as they fit.
//
// The container is then opened for reading, then for writing, and everything is read back:
// every subfile (read, and its tValue from the table), the key its record names, the header
// block's setting. Aborts, as a finding, where
//   - an open for reading changes a byte of either file, or a failed open does;
//   - the two opens show different states, or one fails and the other does not (an open for
//     writing fails alone only where the journal's first bytes are no journal's: R2);
//   - an open for writing leaves the journal, or what it wrote reads back differently;
//   - a journal whose starting state is whole (its header and every entry up to SEALED as the
//     writer made them) is passed over, or one passed over shows other than the container
//     alone does;
//   - the journal as the writer left it does not give the state after every call made;
//   - a recovered state is not the state after some prefix of the calls the journal records:
//     the same count, each subfile's tValue and the key of the call that wrote its record,
//     the header block's setting.
// The calls a journal records are those of the session's entries it holds, in its order. That
// is the session itself wherever the input left the entries in place, but no entry binds the
// one before it (only a removal binds the whole state, and an append its index), so a journal
// with entries dropped, repeated or moved records another history, and each entry that fits
// the state it meets may apply: a repeated append proves itself on the bytes a removal left
// behind the records. Applied, an entry does what its call did. The prefixes start at the last
// removal, which R6 requires applied; after it an append or rewrite that copies no entry of
// the session applies only where the target finds it proves itself. Sums are no defence
// against the fuzzer, which writes in the value a comparison wanted: after a removal whose
// state sum is none of the session's, any state may be shown.
// Where the input keeps no exact record of what was written, less is compared:
//   - where it changed the starting state's entries, the table of the closed subfiles comes
//     from those bytes (the container format keeps it without a checksum, and the header
//     block under an Adler-32, which a shuffle of a few bytes keeps): up to a removal, which
//     binds them, neither their tValues nor the setting are compared; and since the
//     directories that lay out every record come from those bytes too (under an Adler-32 a
//     shuffle can keep), what the records read as is not compared at all;
//   - after a HEADER_BLOCK entry that copies none of the session's, the setting is not
//     compared (the journal is that block's only copy);
//   - where an entry before the last removal copies none of the session's, the removal binds
//     the state only as far as its Adler-32 does: the tValues and the setting are not
//     compared;
//   - where it lost a BEFORE image the writer made (changed, moved, cut off, or behind an
//     entry the journal cannot be read past), the container may hold bytes of a later write
//     that nothing can put back: what the records read as is not compared, only the count,
//     the table's tValues and the setting;
//   - where it holds an image the writer did not make there that landed by its own sums
//     (each sector part of its range holds what it held, or what its sums say was about to
//     be written there, and some the latter), its bytes are the journal's only copy of what
//     it covered: what the records read as is not compared. One that does not fit and is put
//     back all the same is a finding.
// Everything else must match exactly: a change the journal cannot prove is never applied.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/journal_format.h"
#include "journal_session.h"

namespace {

using namespace journal_fuzz;
namespace jf = orv::journal;
using jf::Type;

constexpr int kStartingPoints = kLayoutCount * kCrashPointCount;

uint64_t bitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What an open shows.
struct Shown {
  struct Subfile {
    uint64_t read = 0;   // the tValue readSubfile gives, bit for bit
    uint64_t table = 0;  // the one getTValue gives
    int32_t key = kUnread;
    bool operator==(const Subfile&) const = default;
  };
  int32_t setting = kGarbled;
  std::vector<Subfile> subfiles;
  bool operator==(const Shown&) const = default;
};

Shown show(orv::OrvFile& container, const Layout& layout) {
  ::OrvFile* file = handle(container);
  Shown shown;
  shown.setting = settingOf(file);
  const int count = orv_getNumberOfSubfiles(file);
  for (int i = 0; i < count; ++i) {
    Shown::Subfile s;
    const double t = orv_readSubfile(file, i);
    s.read = bitsOf(t);
    s.key = t == -DBL_MAX ? kUnread : keyOfRecord(file, layout);
    s.table = bitsOf(orv_getTValue(file, i));
    shown.subfiles.push_back(s);
  }
  return shown;
}

void print(const char* what, const Shown& s) {
  std::fprintf(stderr, "%s: setting %d, %zu subfiles:", what, s.setting, s.subfiles.size());
  for (const Shown::Subfile& f : s.subfiles) {
    double read = 0, table = 0;
    std::memcpy(&read, &f.read, sizeof read);
    std::memcpy(&table, &f.table, sizeof table);
    std::fprintf(stderr, " %d@%.6g/%.6g", f.key, read, table);
  }
  std::fprintf(stderr, "\n");
}

void print(const char* what, const State& s) {
  std::fprintf(stderr, "%s: setting %d, %zu subfiles:", what, s.setting, s.subfiles.size());
  for (const Subfile& f : s.subfiles) std::fprintf(stderr, " %d@%.6g", f.key, f.tValue);
  std::fprintf(stderr, "\n");
}

// ---- The journal's entries ----

struct Entry {
  size_t at = 0;  // where its type lies
  uint32_t type = 0;
  uint32_t length = 0;  // of its payload
  size_t end() const { return at + jf::kEntryOverhead + length; }
};

// The entries whose lengths fit in the file, one after another from the header on.
std::vector<Entry> framing(const Bytes& j) {
  std::vector<Entry> entries;
  for (size_t at = jf::kFileHeaderSize; at <= j.size() && j.size() - at >= jf::kEntryOverhead;) {
    Entry e;
    e.at = at;
    e.type = little_endian::load<uint32_t>(j.data() + at);
    e.length = little_endian::load<uint32_t>(j.data() + at + 4);
    if (e.length > j.size() - at - jf::kEntryOverhead) break;
    entries.push_back(e);
    at = e.end();
  }
  return entries;
}

// The mending of what a mutation breaks in the framing (see the top).
void mend(Bytes& j, const Bytes& original) {
  if (j.size() >= static_cast<size_t>(jf::kFileHeaderSize)) {
    std::memcpy(j.data() + 16, original.data() + 16, 16);
    little_endian::store<uint64_t>(j.data() + 40, jf::checksum(j.data(), 40));
  }
  for (const Entry& e : framing(j)) {
    little_endian::store<uint64_t>(j.data() + e.at + 8 + e.length,
                                   jf::checksum(j.data() + e.at, 8 + size_t{e.length}));
  }
}

// Whether an entry after SEALED is one the journal is read past: of a kind a writer makes
// there, with its payload's size, and a BEFORE image of a range a file can hold.
bool readPast(const Bytes& j, const Entry& e) {
  switch (static_cast<Type>(e.type)) {
    case Type::kAppended:
    case Type::kRewritten:
      return e.length == static_cast<uint32_t>(jf::RecordEntry::kSize);
    case Type::kRemoved:
      return e.length == static_cast<uint32_t>(jf::RemovalEntry::kSize);
    case Type::kClosing:
      return e.length == static_cast<uint32_t>(jf::kContainerHeaderSize);
    case Type::kHeaderBlock:
      return true;
    case Type::kBefore: {
      if (e.length < 16) return false;
      const jf::BeforeEntry b = jf::BeforeEntry::decodeRange(j.data() + e.at + 8);
      return b.offset >= jf::kContainerHeaderSize && b.offset <= (int64_t{1} << 62) &&
             b.length >= 0 && b.length <= jf::kPieceSize &&
             e.length ==
                 static_cast<uint32_t>(jf::BeforeEntry::headSizeFor(b.offset, b.length) + b.length);
    }
    default:
      return false;
  }
}

// The entries after the first SEALED that the journal is read past, and where they end.
struct Changes {
  std::vector<Entry> entries;
  size_t sealEnd = 0;  // 0: no SEALED
  size_t end = 0;
};
Changes changesOf(const Bytes& j) {
  Changes c;
  const std::vector<Entry> all = framing(j);
  size_t k = 0;
  while (k < all.size() && all[k].type != static_cast<uint32_t>(Type::kSealed)) ++k;
  if (k == all.size()) return c;
  c.sealEnd = c.end = all[k].end();
  for (++k; k < all.size() && readPast(j, all[k]); ++k) {
    c.entries.push_back(all[k]);
    c.end = all[k].end();
  }
  return c;
}

bool sameEntry(const Bytes& a, const Bytes& b, const Entry& e) {
  return e.end() <= a.size() && e.end() <= b.size() &&
         std::memcmp(a.data() + e.at, b.data() + e.at, e.end() - e.at) == 0;
}

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "journal fuzzer: %s\n", what);
  std::abort();
}

// ---- The starting points ----

struct Point {
  const Layout* layout = nullptr;
  const LayoutFiles* files = nullptr;
  const Crash* crash = nullptr;
  Changes changes;             // of the journal the writer left
  std::optional<Shown> alone;  // what the container shows with no journal beside it
};

struct Fixture {
  orv::test::MemoryDisk disk;
  std::vector<LayoutFiles> files;
  std::vector<State> model;
  std::vector<Point> points;
};

std::optional<Shown> openAndShow(const Fixture& f, const Point& p, const char* access,
                                 bool* throughJournal = nullptr) {
  orv::OrvFile container(f.disk.fileSystem());
  try {
    container.open(p.files->name.c_str(), access);
  } catch (const orv::OrvException&) {
    return std::nullopt;
  }
  if (throughJournal != nullptr) *throughJournal = container.shownThroughJournal();
  Shown shown = show(container, *p.layout);
  try {
    container.close();
  } catch (const orv::OrvException&) {
    finding("a close after reading failed");
  }
  return shown;
}

Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture;
    f->model = modelStates();
    f->files.reserve(kLayoutCount);
    for (const Layout& layout : kLayouts) f->files.push_back(makeFiles(f->disk, layout));
    for (int l = 0; l < kLayoutCount; ++l) {
      for (const Crash& crash : f->files[static_cast<size_t>(l)].crashes) {
        Point p;
        p.layout = &kLayouts[l];
        p.files = &f->files[static_cast<size_t>(l)];
        p.crash = &crash;
        p.changes = changesOf(crash.journal);
        if (p.changes.sealEnd == 0) setupFailed("a journal without SEALED");
        f->disk.put(p.files->name, crash.container);
        p.alone = openAndShow(*f, p, "r");
        f->points.push_back(std::move(p));
      }
    }
    return f;
  }();
  return *made;
}

// ---- The checks ----

// A record whose bytes the model does not know: an entry that copies none of the session's
// but proves itself on the bytes there.
constexpr int32_t kAnyKey = -3;

// A state the journal may show: the state after the calls its entries record, so far as they
// are known.
struct Candidate {
  State state;
  bool closedKnown = true;  // the tValues of the closed container's subfiles, what they read as
  bool settingKnown = true;
  bool tValuesKnown = true;  // of every subfile
  bool any = false;          // a removal whose sum the input made: any state
};

bool matches(const Shown& shown, const Candidate& candidate, bool contents, bool variable) {
  if (candidate.any) return true;
  const State& state = candidate.state;
  if (candidate.settingKnown && shown.setting != state.setting) return false;
  if (shown.subfiles.size() != state.subfiles.size()) return false;
  for (size_t i = 0; i < state.subfiles.size(); ++i) {
    const Subfile& want = state.subfiles[i];
    const Shown::Subfile& got = shown.subfiles[i];
    const bool closedUnknown = isPrepared(want.key) && !candidate.closedKnown;
    if (!closedUnknown && candidate.tValuesKnown) {
      if (got.table != bitsOf(want.tValue)) return false;
      if (contents && got.read != bitsOf(want.tValue)) return false;
    }
    if (contents && !(closedUnknown && variable) && want.key != kAnyKey && got.key != want.key)
      return false;
  }
  return true;
}

// The original entry with the same bytes as `e` of `j`, or null.
const Entry* originalOf(const Bytes& j, const Entry& e, const Point& p) {
  for (const Entry& o : p.changes.entries) {
    if (o.type == e.type && o.length == e.length &&
        std::memcmp(j.data() + e.at, p.crash->journal.data() + o.at, e.end() - e.at) == 0)
      return &o;
  }
  return nullptr;
}

// The call of the session whose journal entries hold `o`.
int callOf(const Entry& o, const Point& p) {
  int c = 0;
  while (p.crash->journalAfter[static_cast<size_t>(c)] < static_cast<int64_t>(o.end())) ++c;
  return c;
}

constexpr size_t kRemovalStateAt = 48;  // in a REMOVED payload

// Whether the APPENDED or REWRITTEN entry `e` of `j` proves itself: its proof matches the
// record's bytes as they were right after it, which the container holds unless a later image
// (the earliest) gives them back.
bool proves(const Bytes& j, const Changes& changes, const Entry& e, const Bytes& container) {
  const jf::RecordEntry r = jf::RecordEntry::decode(j.data() + e.at + 8);
  const auto size = static_cast<int64_t>(container.size());
  if (r.offset < jf::kContainerHeaderSize || r.length <= 0 || r.offset > size - r.length)
    return false;
  Bytes bytes(container.begin() + r.offset, container.begin() + r.offset + r.length);
  for (auto image = changes.entries.rbegin(); image != changes.entries.rend() && image->at > e.at;
       ++image) {
    if (image->type != static_cast<uint32_t>(Type::kBefore)) continue;
    const jf::BeforeEntry b = jf::BeforeEntry::decodeRange(j.data() + image->at + 8);
    const uint8_t* held =
        j.data() + image->at + 8 + jf::BeforeEntry::headSizeFor(b.offset, b.length);
    const int64_t from = std::max(b.offset, r.offset);
    const int64_t to = std::min(b.offset + b.length, r.offset + r.length);
    if (from < to)
      std::memcpy(bytes.data() + (from - r.offset), held + (from - b.offset),
                  static_cast<size_t>(to - from));
  }
  return jf::checksum(bytes.data(), bytes.size(), r.proofOfFields()) == r.proof;
}

// The states the journal `j` may show, each entry after SEALED taken as the call whose entry
// it copies. A removal binds the whole state (its `state` sum: the count, the table, the
// header block), and R6 lets no open succeed that does not apply the last one: the states
// start there, or are any state after a removal whose sum is none of the session's. After it
// every append and rewrite is proven: one that copies no entry of the session's applies only
// where it proves itself (a rewrite's entry with its type changed proves an append where its
// record lies), with its own tValue over bytes the model does not know; a HEADER_BLOCK that
// copies none leaves the setting unknown.
std::vector<Candidate> candidatesOf(const Bytes& j, const Changes& changes, const Point& p,
                                    const std::vector<State>& model, bool startWhole) {
  std::vector<const Entry*> entries;
  for (const Entry& e : changes.entries) {
    if (e.type != static_cast<uint32_t>(Type::kBefore)) entries.push_back(&e);
  }
  size_t from = 0;
  Candidate now{model[0], startWhole, startWhole};
  for (size_t k = entries.size(); k-- > 0;) {
    if (entries[k]->type != static_cast<uint32_t>(Type::kRemoved)) continue;
    const uint32_t state =
        little_endian::load<uint32_t>(j.data() + entries[k]->at + 8 + kRemovalStateAt);
    const Entry* bound = nullptr;
    for (const Entry& o : p.changes.entries) {
      if (o.type == static_cast<uint32_t>(Type::kRemoved) &&
          little_endian::load<uint32_t>(p.crash->journal.data() + o.at + 8 + kRemovalStateAt) ==
              state)
        bound = &o;
    }
    // A sum no call of the session leaves: made to match (comparison-guided mutation does
    // that) the state a removal of the input's own leaves.
    if (bound == nullptr) return {Candidate{model[0], false, false, false, true}};
    // Over entries the session made, the sum binds all; over others, only so far as an
    // Adler-32 does, which a shuffle of a few bytes can keep.
    bool copies = true;
    for (size_t i = 0; i < k; ++i) {
      if (entries[i]->type != static_cast<uint32_t>(Type::kClosing) &&
          !originalOf(j, *entries[i], p))
        copies = false;
    }
    now = {model[static_cast<size_t>(callOf(*bound, p) + 1)], true, copies, copies};
    from = k + 1;
    break;
  }
  std::vector<Candidate> out{now};
  for (size_t k = from; k < entries.size(); ++k) {
    const Entry& e = *entries[k];
    const Entry* o = originalOf(j, e, p);
    const int c = o ? callOf(*o, p) : -1;
    switch (static_cast<Type>(e.type)) {
      case Type::kClosing:
        break;
      case Type::kHeaderBlock:
        now.settingKnown = o != nullptr;
        if (o) now.state.setting = model[static_cast<size_t>(c + 1)].setting;
        break;
      case Type::kAppended:
      case Type::kRewritten: {
        const jf::RecordEntry r = jf::RecordEntry::decode(j.data() + e.at + 8);
        std::vector<Subfile>& subfiles = now.state.subfiles;
        if (r.index < 0 || (o == nullptr && !proves(j, changes, e, p.crash->container))) return out;
        const auto index = static_cast<size_t>(r.index);
        // A copy writes what its call wrote, at the index its call wrote it.
        const Subfile written = o != nullptr ? model[static_cast<size_t>(c + 1)].subfiles[index]
                                             : Subfile{r.tValue, kAnyKey};
        if (e.type == static_cast<uint32_t>(Type::kAppended)) {
          if (index != subfiles.size()) return out;
          subfiles.push_back(written);
        } else {
          if (index >= subfiles.size()) return out;
          subfiles[index] = written;
        }
        break;
      }
      default:
        return out;
    }
    out.push_back(now);
  }
  return out;
}

// How an image meets the file, by its own bytes and sums: each sector part of its range holds
// what it held (or lies past the file's end), or what its sums say was about to be written
// there: it landed.
enum class Fit { kNot, kHeld, kLanded };
Fit fitOf(const Bytes& j, const Entry& e, const Bytes& container) {
  const jf::BeforeEntry b = jf::BeforeEntry::decodeRange(j.data() + e.at + 8);
  const uint8_t* sums = j.data() + e.at + 8 + 16;
  const uint8_t* held = j.data() + e.at + 8 + jf::BeforeEntry::headSizeFor(b.offset, b.length);
  Fit fit = Fit::kHeld;
  for (int32_t k = 0; k < jf::sectorCount(b.offset, b.length); ++k) {
    int64_t from = 0, to = 0;
    jf::sectorSpan(b.offset, b.length, k, from, to);
    if (to > static_cast<int64_t>(container.size())) break;
    const uint8_t* now = container.data() + from;
    const auto n = static_cast<size_t>(to - from);
    if (std::memcmp(now, held + (from - b.offset), n) == 0) continue;
    if (jf::checksum(now, n) != little_endian::load<uint32_t>(sums + 4 * k)) return Fit::kNot;
    fit = Fit::kLanded;
  }
  return fit;
}

struct Input {
  bool exact = false;       // the journal as the writer left it
  bool startWhole = false;  // its header and the entries up to SEALED as the writer made them
  bool imagesKept = false;  // every BEFORE image the writer made, where it was, read past
  bool imageMade = false;   // one the writer did not make there, which landed by its own sums
  bool noJournal = false;   // its first bytes are no journal's header (R2)
  std::vector<Candidate> candidates;
};

Input examine(const Bytes& j, const Point& p, const std::vector<State>& model) {
  const Bytes& original = p.crash->journal;
  Input in;
  in.exact = j == original;
  const size_t sealEnd = p.changes.sealEnd;
  in.startWhole = j.size() >= sealEnd && std::memcmp(j.data(), original.data(), sealEnd) == 0;
  const bool zeros =
      j.size() >= static_cast<size_t>(jf::kFileHeaderSize) &&
      std::all_of(j.begin(), j.begin() + jf::kFileHeaderSize, [](uint8_t b) { return b == 0; });
  in.noJournal = j.size() >= sizeof jf::kMagic && !jf::FileHeader::hasMagic(j.data()) && !zeros;

  const Changes changes = changesOf(j);
  std::map<size_t, const Entry*> found;
  for (const Entry& e : changes.entries) found[e.at] = &e;
  in.imagesKept = true;
  for (const Entry& e : p.changes.entries) {
    if (e.type != static_cast<uint32_t>(Type::kBefore)) continue;
    const auto it = found.find(e.at);
    if (it == found.end() || it->second->length != e.length || !sameEntry(j, original, e))
      in.imagesKept = false;
  }
  for (const Entry& e : changes.entries) {
    if (e.type != static_cast<uint32_t>(Type::kBefore)) continue;
    const bool inPlace =
        std::any_of(p.changes.entries.begin(), p.changes.entries.end(), [&](const Entry& o) {
          return o.at == e.at && o.length == e.length && sameEntry(j, original, e);
        });
    if (!inPlace && fitOf(j, e, p.crash->container) == Fit::kLanded) in.imageMade = true;
  }
  in.candidates = candidatesOf(j, changes, p, model, in.startWhole);
  return in;
}

void expectFiles(const Fixture& f, const Point& p, const Bytes& journal, const char* what) {
  const Bytes* container = f.disk.find(p.files->name);
  const Bytes* j = f.disk.find(p.files->journalName);
  if (container == nullptr || *container != p.crash->container) finding(what);
  if (j == nullptr || *j != journal) finding(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const Point& p = f.points[data[0] % kStartingPoints];
  Bytes journal(data + 1, data + size);
  mend(journal, p.crash->journal);
  const Input in = examine(journal, p, f.model);
  orv::test::MemoryDisk& disk = f.disk;
  disk.put(p.files->name, p.crash->container);
  disk.put(p.files->journalName, journal);

  bool throughJournal = false;
  const std::optional<Shown> read = openAndShow(f, p, "r", &throughJournal);
  expectFiles(f, p, journal, read ? "an open for reading wrote" : "a failed open wrote");
  if (!read) {
    if (in.exact) finding("the journal a killed writer left does not open");
    if (openAndShow(f, p, "rw")) finding("opens for writing, not for reading");
    expectFiles(f, p, journal, "a failed open wrote");
    disk.fileSystem()->remove(p.files->journalName.c_str());
    return 0;
  }

  if (!throughJournal) {
    if (in.startWhole) finding("a journal whose starting state is whole was passed over");
    if (read != p.alone) finding("a journal passed over shows other than the container alone");
  } else {
    const int calls = p.crash->calls;
    bool any = false;
    if (in.exact) {
      any = matches(*read, Candidate{f.model[static_cast<size_t>(calls)]}, true, false);
    } else {
      for (const Candidate& c : in.candidates)
        any = any || matches(*read, c, in.imagesKept && !in.imageMade && in.startWhole,
                             p.layout->variable);
    }
    if (!any) {
      std::fprintf(stderr, "layout %s, killed after %d calls; journal %s, start %s, images %s%s\n",
                   p.layout->name, calls, in.exact ? "as written" : "changed",
                   in.startWhole ? "whole" : "changed", in.imagesKept ? "kept" : "lost",
                   in.imageMade ? ", one made that landed" : "");
      print("shown", *read);
      for (const Candidate& c : in.candidates) {
        const std::string name = std::string("may show") + (c.closedKnown ? "" : " (closed ?)") +
                                 (c.settingKnown ? "" : " (setting ?)");
        print(name.c_str(), c.state);
      }
      if (in.exact) print("must show", f.model[static_cast<size_t>(calls)]);
      finding("the state shown is the state after no prefix of the calls the journal records");
    }
  }

  const std::optional<Shown> written = openAndShow(f, p, "rw");
  if (!written) {
    if (throughJournal || !in.noJournal) finding("opens for reading, not for writing");
    expectFiles(f, p, journal, "a failed open wrote");
  } else {
    if (*written != *read) {
      print("for reading", *read);
      print("for writing", *written);
      finding("the opens for reading and for writing show different states");
    }
    if (disk.find(p.files->journalName) != nullptr) finding("an open for writing left the journal");
    const std::optional<Shown> again = openAndShow(f, p, "r");
    if (!again || *again != *read) finding("the recovery written reads back differently");
  }
  disk.fileSystem()->remove(p.files->journalName.c_str());
  return 0;
}
