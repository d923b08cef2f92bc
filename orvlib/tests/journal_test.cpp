// The journal's bytes and its recovery: entries read back as they were written and cut short
// anywhere; journals that belong to another file, that lie about what they did, or that were
// never finished; read-only opens, which show what a journal holds and write nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_directory.h"
#include "engine/journal_file.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/faulty_file.h"
#include "support/memory_file.h"

namespace {

using namespace container_fixture;
using namespace orv::test;
using orv::journal::Type;
using Bytes = std::vector<uint8_t>;

constexpr const char* kName = "j.orv";
// The journal's name is the container's own with "-journal" behind it. The tests put, find and
// compare a file under this name, so it must stay the one the engine derives from kName.
constexpr const char* kJournal = "j.orv-journal";

::OrvFile* handle(orv::OrvFile& container) { return reinterpret_cast<::OrvFile*>(&container); }

// ---- The framing ----

struct Written {
  Type type;
  Bytes payload;
};

// Writes the entries through the real Writer on a disk of their own and returns the file's bytes.
// The header's values are made up and name no container, so these bytes serve the framing tests
// and the journals that hold no entry, not a recovery that has to apply something.
Bytes journalOf(const std::vector<Written>& entries) {
  MemoryDisk disk;
  {
    // The writer owns the file it is given. The inner block ends both before the bytes are copied
    // from the disk.
    orv::journal::Writer writer(disk.fileSystem()->open("x", orv::platform::File::Mode::kCreate),
                                orv::journal::FileHeader{0, {7, 9}, 1234});
    for (const Written& e : entries)
      writer.add(e.type, e.payload.data(), static_cast<int32_t>(e.payload.size()));
  }
  return *disk.find("x");
}

struct Read {
  orv::journal::Reader::Start start;
  std::vector<Written> entries;
};

// Opens the bytes as a journal and collects entries until next() returns false. A damaged entry
// and the end of the file look the same here: the caller sees only how many entries came before.
// next() is called whatever start() said, so the header test can use this too.
Read readBack(const Bytes& bytes) {
  MemoryDisk disk;
  disk.put("x", bytes);
  auto file = disk.fileSystem()->open("x", orv::platform::File::Mode::kRead);
  orv::journal::Reader reader(*file);
  Read read{reader.start(), {}};
  orv::journal::EntryRef entry;
  // next() fills this one buffer again for each entry, so the loop stores a copy of it with the
  // entry's type.
  Bytes kept;
  while (reader.next(entry, kept)) read.entries.push_back({entry.type, kept});
  return read;
}

// An empty payload, a long one and a middling one. The tests below count on these sizes and this
// order: the damage is placed with entryStart, which adds up the payload sizes found here.
const std::vector<Written> kThree = {
    {Type::kSealed, {}},
    {Type::kHeaderBlock, Bytes(70000, 0x5A)},  // longer than the reader's pieces
    {Type::kClosing, Bytes(504, 0x11)},
};

TEST(JournalFraming, EntriesReadBackAsWritten) {
  const Read read = readBack(journalOf(kThree));
  ASSERT_EQ(read.start, orv::journal::Reader::Start::kValid);
  // The sizes have to agree before the loop indexes both lists, so this one ends the test when it
  // fails.
  ASSERT_EQ(read.entries.size(), kThree.size());
  for (size_t k = 0; k < kThree.size(); ++k) {
    EXPECT_EQ(read.entries[k].type, kThree[k].type);
    EXPECT_EQ(read.entries[k].payload, kThree[k].payload);
  }
}

// Entry k starts at 48 + the sizes of those before it.
size_t entryStart(size_t k) {
  // For k = 2 this gives 48 + 0 + 70000 + 2 * kEntryOverhead. Entries follow each other without
  // padding, and a change to kThree moves the positions by itself.
  size_t at = orv::journal::kFileHeaderSize;
  for (size_t i = 0; i < k; ++i) at += kThree[i].payload.size() + orv::journal::kEntryOverhead;
  return at;
}

// Each case damages a good journal in one place and expects the entries in front of the damage and
// none from it on: nothing is skipped to reach a later whole entry. So damage to the second entry
// leaves 1, although the third is still intact.
TEST(JournalFraming, AnEntryCutShortOrDamagedEndsTheJournal) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    size_t entries;
  };
  // An entry begins with its type, has its payload's length as 32 bits at byte 4 and ends with its
  // checksum. The edits rely on that: back() is in the third entry's checksum, and a length of
  // 69999 instead of 70000 makes the reader look for the checksum one byte early.
  const Case cases[] = {
      {"the last entry cut short by a byte", [](Bytes& b) { b.pop_back(); }, 2},
      {"the last entry cut inside its payload", [](Bytes& b) { b.resize(entryStart(2) + 100); }, 2},
      {"a payload byte of the second entry changed", [](Bytes& b) { b[entryStart(1) + 9000] ^= 1; },
       1},
      {"the checksum of the third changed", [](Bytes& b) { b.back() ^= 0x80; }, 2},
      {"the second's length past the end",
       [](Bytes& b) { little_endian::store<uint32_t>(b.data() + entryStart(1) + 4, 0x7FFFFFF0u); },
       1},
      {"the second's length one short",
       [](Bytes& b) { little_endian::store<uint32_t>(b.data() + entryStart(1) + 4, 69999u); }, 1},
      {"a type changed", [](Bytes& b) { b[entryStart(0)] = 4; }, 0},
  };
  for (const Case& c : cases) {
    Bytes bytes = journalOf(kThree);
    c.damage(bytes);
    EXPECT_EQ(readBack(bytes).entries.size(), c.entries) << c.what;
  }
}

TEST(JournalFraming, TheHeaderTellsACutShortJournalFromAnotherFile) {
  using Start = orv::journal::Reader::Start;
  const Bytes good = journalOf({});
  Bytes oldVersion = good;
  // The last character of the eight that open the file tells the layout. A changed one makes it
  // another kind of file, while a changed byte further in, such as byte 20 below, makes it a torn
  // journal.
  oldVersion[7] = '1';
  Bytes changed = good;
  changed[20] ^= 1;
  const std::string text = "These are the notes of the measurement of 2 January, kept here.";
  struct Case {
    const char* what;
    Bytes bytes;
    Start start;
  };
  // The difference matters to recovery: a short or torn header is a journal never finished, which
  // an open for writing may remove, while kNotJournal is somebody else's file. The opening bytes
  // are judged even in a file shorter than 48 bytes, so 12 bytes of text are not taken for a
  // header cut short.
  const Case cases[] = {
      {"an empty file", {}, Start::kShort},
      {"the first 30 bytes of a header", Bytes(good.begin(), good.begin() + 30), Start::kShort},
      {"a header whose bytes never reached the disk", Bytes(48, 0), Start::kTorn},
      {"a header with a byte changed", changed, Start::kTorn},
      {"a journal of the first layout", oldVersion, Start::kNotJournal},
      {"a text", Bytes(text.begin(), text.end()), Start::kNotJournal},
      {"a short text", Bytes(text.begin(), text.begin() + 12), Start::kNotJournal},
      {"a header", good, Start::kValid},
  };
  for (const Case& c : cases) EXPECT_EQ(readBack(c.bytes).start, c.start) << c.what;
}

// ---- Recovery ----

struct Subfile {
  // The content is the one number given to fillSpectrum when the record is written and read back
  // as the first value of the spectrum. It stands for the whole record in comparisons.
  double tValue;
  float content;
  bool operator==(const Subfile&) const = default;
};
struct State {
  double gain = 0.0;
  std::vector<Subfile> subfiles;
  bool operator==(const State&) const = default;
};
// Lets a failed comparison print both states in readable form.
std::ostream& operator<<(std::ostream& out, const State& s) {
  out << "gain " << s.gain << ", " << s.subfiles.size() << " subfiles:";
  for (const Subfile& f : s.subfiles) out << " " << f.tValue << "/" << f.content;
  return out;
}

// Appends by writing at the index equal to the present count. With `variable` the label's length
// follows the content, so that records differ in size: content 100 gives 100 % 7 = 2 letters, 300
// gives 6. A failed ASSERT leaves only this helper, and the calling test goes on.
void append(::OrvFile* file, double tValue, float content, bool variable = false) {
  if (variable)
    orv_writeAsciiString(orv_getSubfileDataBlock(file), "Label",
                         std::string(static_cast<size_t>(content) % 7, 'L').c_str());
  fillSpectrum(file, content);
  ASSERT_EQ(orv_writeSubfile(file, orv_getNumberOfSubfiles(file), tValue), 0);
}
void rewrite(::OrvFile* file, int index, double tValue, float content) {
  // Reading first makes the subfile the current one and shows that it exists; -DBL_MAX is the
  // read's sign of failure. The new spectrum then replaces the one just read, and the write goes
  // to the same index.
  ASSERT_NE(orv_readSubfile(file, index), -DBL_MAX);
  fillSpectrum(file, content);
  ASSERT_EQ(orv_writeSubfile(file, index, tValue), 0);
}

// A closed container of `count` subfiles: subfile i at tValue i with content 100 i.
void makeClosed(MemoryDisk& disk, const char* name, int count, int flags) {
  // The contents follow from the index alone, which lets closedState(count) state the expected
  // result without reading the file. With count = 3 the subfiles are 0/0, 1/100 and 2/200.
  orv::OrvFile container(disk.fileSystem());
  container.create(name, orv::WideString::fromCString("a"), orv::WideString::fromCString("b"),
                   orv::WideString::fromCString("c"),
                   reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
                   reinterpret_cast<orv::DataDirectory*>(
                       subfileDirectory((flags & FLAG_VARIABLE_SIZE) != 0)),
                   4, flags);
  for (int i = 0; i < count; ++i)
    append(handle(container), i, 100.0f * static_cast<float>(i), (flags & FLAG_VARIABLE_SIZE) != 0);
  container.close();
}

// Both files as a writer leaves them that runs `calls` on the container and ends there
// without closing. The disk is left so.
struct Left {
  Bytes container, journal;
};
// Plays a writer that was killed. The object cannot be destroyed without closing the container, so
// both files are copied while it is still open and put back after it is gone. `calls` has to do
// something that starts a journal, because the result of find is dereferenced without a test. If
// the disk already holds a journal, the open recovers it first.
Left abandon(MemoryDisk& disk, const std::function<void(::OrvFile*)>& calls) {
  Left left;
  {
    orv::OrvFile writer(disk.fileSystem());
    writer.open(kName, "rw");
    calls(handle(writer));
    left = {*disk.find(kName), *disk.find(kJournal)};
  }  // the object closes the container here; the disk is put back as the writer left it
  disk.put(kName, left.container);
  disk.put(kJournal, left.journal);
  return left;
}

// What an open with `access` shows, or nothing when it fails; the files are checked to be as
// they were when the open only reads.
std::optional<State> observe(MemoryDisk& disk, const char* access) {
  // Copied, not pointed to: the open may change or remove the files, and the checks below need the
  // bytes as they were.
  const Bytes container = *disk.find(kName);
  const Bytes* journal = disk.find(kJournal);
  const std::optional<Bytes> journalBefore = journal ? std::optional<Bytes>(*journal) : std::nullopt;
  std::optional<State> state;
  {
    orv::OrvFile reader(disk.fileSystem());
    // A refused open has to leave both files byte for byte as they were, whether it was for
    // reading or for writing. Tests that expect std::nullopt rely on this check and do not repeat
    // it.
    try {
      reader.open(kName, access);
    } catch (const orv::OrvException&) {
      EXPECT_EQ(*disk.find(kName), container) << "a failed open leaves the container";
      EXPECT_EQ(disk.find(kJournal) != nullptr, journalBefore.has_value());
      if (journalBefore && disk.find(kJournal)) {
        EXPECT_EQ(*disk.find(kJournal), *journalBefore);
      }
      return std::nullopt;
    }
    ::OrvFile* file = handle(reader);
    State s;
    orv_readParam(orv_getHeaderDataBlock(file), "Gain", 0, &s.gain, 1);
    for (int i = 0; i < orv_getNumberOfSubfiles(file); ++i) {
      const double t = orv_readSubfile(file, i);
      // A subfile that cannot be read does not end the loop. It enters the state as -DBL_MAX/-1,
      // which equals no subfile that these tests write, so the comparison fails and prints it.
      s.subfiles.push_back({t, t == -DBL_MAX ? -1.0f : spectrumValue(file, 0)});
      // The tValue asked for by index and the one the read returns have to be the same after a
      // recovery too.
      EXPECT_EQ(orv_getTValue(file, i), t);
    }
    // Stored outside the block so that the reader is gone before the files are compared. The
    // checks below thus cover its closing as well as its opening. After "rw" the same point is
    // where the recovered container is closed.
    state = s;
  }
  if (std::string(access) == "r") {
    EXPECT_EQ(*disk.find(kName), container) << "an open for reading writes nothing";
    EXPECT_EQ(disk.find(kJournal) != nullptr, journalBefore.has_value());
    if (journalBefore && disk.find(kJournal)) {
      EXPECT_EQ(*disk.find(kJournal), *journalBefore);
    }
  }
  return state;
}

State closedState(int count) {
  // The gain stays at 0, the value expected wherever a test has not written the parameter.
  State s;
  for (int i = 0; i < count; ++i) s.subfiles.push_back({double(i), 100.0f * static_cast<float>(i)});
  return s;
}

TEST(Recovery, AReadOnlyOpenShowsWhatTheJournalHoldsAndWritesNothing) {
  MemoryDisk disk;
  makeClosed(disk, kName, 6, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE);
  // The removal stands between appends, so the indexes shift on the way. The tValues 0 to 7 lose 1
  // and 2, which leaves six subfiles; 8 and 9 then go to indexes 6 and 7. The last call rewrites
  // index 0 from 0/0 to 0.5/50.
  abandon(disk, [](::OrvFile* file) {
    append(file, 6, 600);
    append(file, 7, 700);
    ASSERT_EQ(orv_deleteSubfiles(file, 1, 2), 0);
    append(file, 8, 800);
    append(file, 9, 900);
    double gain = 2.5;
    orv_writeParam(orv_getHeaderDataBlock(file), "Gain", 0, &gain, 1);
    rewrite(file, 0, 0.5, 50);
  });
  State expected;
  expected.gain = 2.5;
  expected.subfiles = {{0.5, 50}, {3, 300}, {4, 400}, {5, 500}, {6, 600},
                       {7, 700}, {8, 800}, {9, 900}};
  EXPECT_EQ(observe(disk, "r"), expected);
  {
    orv::OrvFile reader(disk.fileSystem());
    reader.open(kName, "r");
    // Shows that the first open really left the work undone: the container alone does not hold
    // this state yet, and this second reader gets it through the journal again.
    EXPECT_TRUE(reader.shownThroughJournal());
    reader.close();
  }
  // The order of the three observations matters. The "rw" open recovers and removes the journal,
  // so the last "r" reads the container alone and has to find the same state there.
  EXPECT_EQ(observe(disk, "rw"), expected);
  EXPECT_EQ(disk.find(kJournal), nullptr) << "an open for writing makes the recovery durable";
  EXPECT_EQ(observe(disk, "r"), expected);
}

TEST(Recovery, AJournalNeverFinishedIsPassedOver) {
  // This header was made by journalOf and does not name the container. With no entry behind it
  // there is nothing to apply, so it is passed over, whereas a foreign journal that does hold
  // entries makes the open fail.
  const Bytes header = journalOf({});
  struct Case {
    const char* what;
    Bytes journal;
  };
  const Case cases[] = {
      {"an empty file", {}},
      {"a header cut short", Bytes(header.begin(), header.begin() + 30)},
      {"a header whose bytes never reached the disk", Bytes(48, 0)},
      {"a header and nothing else", header},
  };
  for (const Case& c : cases) {
    MemoryDisk disk;
    makeClosed(disk, kName, 3, FLAG_TVALUE_TABLE);
    disk.put(kJournal, c.journal);
    EXPECT_EQ(observe(disk, "r"), closedState(3)) << c.what;
    EXPECT_NE(disk.find(kJournal), nullptr) << c.what << ": an open for reading leaves it";
    EXPECT_EQ(observe(disk, "rw"), closedState(3)) << c.what;
    EXPECT_EQ(disk.find(kJournal), nullptr) << c.what << ": an open for writing removes it";
  }
}

// A reader can ignore the file, as it says nothing about the container. A writer would need that
// name for its own journal, so its open fails, and observe checks that the notes are still there
// unchanged.
TEST(Recovery, AFileThatIsNoJournalIsNeverWrittenOver) {
  MemoryDisk disk;
  makeClosed(disk, kName, 3, FLAG_TVALUE_TABLE);
  const std::string notes = "notes of the second run, kept beside the container";
  disk.put(kJournal, Bytes(notes.begin(), notes.end()));
  EXPECT_EQ(observe(disk, "r"), closedState(3));
  EXPECT_EQ(observe(disk, "rw"), std::nullopt) << "its journal could not be written";
}

// A journal that does not name the container is never applied; both files stay.
TEST(Recovery, AJournalOfAnotherFileOrStateIsNeverApplied) {
  const int flags = FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE;
  struct Case {
    const char* what;
    std::function<void(MemoryDisk&)> make;  // leaves j.orv with a journal not its own
  };
  // In these cases replace stands for a move, which puts a different file under the name, and put
  // for a copy into the file already there. Both have to be noticed: the first by which file it
  // is, the second by what it contains.
  const Case cases[] = {
      {"another container moved over the name",
       [&](MemoryDisk& disk) {
         makeClosed(disk, kName, 6, flags);
         abandon(disk, [](::OrvFile* f) { append(f, 6, 600); });
         makeClosed(disk, "other.orv", 4, flags);
         disk.replace(kName, *disk.find("other.orv"));
       }},
      {"another container copied over its bytes",
       [&](MemoryDisk& disk) {
         makeClosed(disk, kName, 6, flags);
         abandon(disk, [](::OrvFile* f) { append(f, 6, 600); });
         makeClosed(disk, "other.orv", 4, flags);
         disk.put(kName, *disk.find("other.orv"));
       }},
      {"the journal of an identical container beside it",
       [&](MemoryDisk& disk) {
         makeClosed(disk, "twin.orv", 6, flags);
         makeClosed(disk, kName, 6, flags);
         // With both containers equal byte for byte, nothing read from them can tell them apart.
         // The journal has to be refused because of the file it was written for.
         ASSERT_EQ(*disk.find("twin.orv"), *disk.find(kName));
         const Bytes closed = *disk.find(kName);
         disk.replace(kName, *disk.find("twin.orv"));
         const Left twin = abandon(disk, [](::OrvFile* f) { append(f, 6, 600); });
         // Brings the container's own bytes back as a file of its own. The journal put beside it
         // next was written while the twin had the name.
         disk.replace(kName, closed);
         disk.put(kJournal, twin.journal);
       }},
      {"an older journal put back after a later close",
       [&](MemoryDisk& disk) {
         makeClosed(disk, kName, 6, flags);
         const Left old = abandon(disk, [](::OrvFile* f) { append(f, 6, 600); });
         {
           orv::OrvFile writer(disk.fileSystem());
           // This open recovers the first append, so the container has 7 subfiles; the next append
           // and the close make it 8. The old journal still speaks of the state with 6.
           writer.open(kName, "rw");
           append(handle(writer), 7, 700);
           writer.close();
         }
         disk.put(kJournal, old.journal);
       }},
      {"an older journal put back after a close of the same header",
       [&](MemoryDisk& disk) {
         makeClosed(disk, kName, 6, FLAG_TVALUE_TABLE);
         // The rewrite keeps the index, the tValue and the number of subfiles, so only the
         // record's content differs. A journal that was matched by the header's bytes alone would
         // pass here and bring an outdated record back.
         const Left old = abandon(disk, [](::OrvFile* f) { rewrite(f, 2, 2, 222); });
         {
           orv::OrvFile writer(disk.fileSystem());
           writer.open(kName, "rw");  // recovers the rewrite
           rewrite(handle(writer), 2, 2, 333);
           writer.close();
         }
         disk.put(kJournal, old.journal);
       }},
  };
  for (const Case& c : cases) {
    MemoryDisk disk;
    c.make(disk);
    ASSERT_NE(disk.find(kJournal), nullptr) << c.what;
    // The reading open comes first because it changes nothing, so the writing open meets the same
    // pair of files.
    EXPECT_EQ(observe(disk, "r"), std::nullopt) << c.what;
    EXPECT_EQ(observe(disk, "rw"), std::nullopt) << c.what;
  }
}

// Files whose journal removal fails once: the close that wrote its header then fails.
class UnremovableOnce final : public orv::platform::FileSystem {
 public:
  explicit UnremovableOnce(std::shared_ptr<orv::platform::FileSystem> inner)
      : inner_(std::move(inner)) {}
  std::unique_ptr<orv::platform::File> open(const char* path,
                                            orv::platform::File::Mode mode) override {
    return inner_->open(path, mode);
  }
  bool exists(const char* path) override { return inner_->exists(path); }
  void remove(const char* path) override {
    // exchange returns the old flag and clears it in one step: the first removal throws, whatever
    // its path, and later ones go through. That lets the same object be closed again.
    if (std::exchange(fail_, false)) throw orv::IOException("Input/output error");
    inner_->remove(path);
  }
  void syncFolder(const char* path) override { inner_->syncFolder(path); }
  std::string resolve(const char* path) override { return inner_->resolve(path); }

 private:
  std::shared_ptr<orv::platform::FileSystem> inner_;
  bool fail_ = true;
};

TEST(Recovery, ACloseWhoseHeaderReachedTheDiskIsKnownToHaveCommitted) {
  MemoryDisk disk;
  makeClosed(disk, kName, 3, FLAG_TVALUE_TABLE);
  {
    orv::OrvFile writer(std::make_shared<UnremovableOnce>(disk.fileSystem()));
    writer.open(kName, "rw");
    append(handle(writer), 3, 300);
    // The failure comes from removing the journal, after the header was written. The caller sees
    // an error although the change is already in the container.
    EXPECT_THROW(writer.close(), orv::IOException);
    // The header is written; the writer ends here.
    const Left left{*disk.find(kName), *disk.find(kJournal)};
    // This second close succeeds and removes the journal, which is why the copies were taken
    // before it. They are put back afterwards, and the disk looks as if the writer had ended at
    // the failed removal.
    writer.close();
    disk.put(kName, left.container);
    disk.put(kJournal, left.journal);
  }
  // The fourth subfile, 3/300, counts as committed. The journal left behind must neither undo it
  // nor make the open fail.
  EXPECT_EQ(observe(disk, "r"), closedState(4));
  EXPECT_NE(disk.find(kJournal), nullptr);
  EXPECT_EQ(observe(disk, "rw"), closedState(4));
  EXPECT_EQ(disk.find(kJournal), nullptr);
}

// ---- Journals that lie ----

// The journal rebuilt with its framing made whole again: `edit` sees each entry and may
// change its payload or drop it (returning false).
Bytes edited(const Bytes& journal,
             const std::function<bool(Type, Bytes&, size_t index)>& edit,
             const std::vector<Written>& more = {}) {
  MemoryDisk disk;
  disk.put("in", journal);
  auto in = disk.fileSystem()->open("in", orv::platform::File::Mode::kRead);
  orv::journal::Reader reader(*in);
  EXPECT_EQ(reader.start(), orv::journal::Reader::Start::kValid);
  {
    // The header is taken over as it is, so the new journal still names the container, and the
    // Writer frames each entry afresh with a checksum that fits. Recovery therefore cannot turn
    // the journal down for its framing and has to judge what the entries say.
    orv::journal::Writer writer(disk.fileSystem()->open("out", orv::platform::File::Mode::kCreate),
                                reader.header());
    orv::journal::EntryRef entry;
    Bytes kept;
    size_t index = 0;
    while (reader.next(entry, kept)) {
      // The payload is read from its place in the file into a buffer that `edit` may change or
      // resize. The length written is that of the changed payload.
      Bytes payload(static_cast<size_t>(entry.length));
      in->read(entry.payloadPosition, payload.data(), entry.length);
      // The index counts the entries read, dropped ones included, so it is the position in the old
      // journal.
      if (edit(entry.type, payload, index++))
        writer.add(entry.type, payload.data(), static_cast<int32_t>(payload.size()));
    }
    for (const Written& w : more)
      writer.add(w.type, w.payload.data(), static_cast<int32_t>(w.payload.size()));
  }
  return *disk.find("out");
}

// A BEFORE image, of bytes that were on the disk unless said otherwise.
Bytes beforeImage(int64_t offset, const Bytes& old, const Bytes& next, bool wasDurable = true) {
  // The payload is the encoded head followed by the old bytes. The head has checksums of the
  // sectors as the write would leave them, made from `next`, which is how recovery can tell
  // whether the bytes now in the file came from that write. `next` is as long as `old` in all
  // uses.
  orv::journal::BeforeEntry image;
  image.offset = offset;
  image.length = static_cast<int32_t>(old.size());
  image.flags = wasDurable ? orv::journal::BeforeEntry::kWasDurable : 0;
  // Sums of sectors only where the offset is one a file can have.
  image.after = offset >= 0 && offset < INT64_MAX / 2
                    ? orv::journal::sectorSums(offset, next.data(), static_cast<int64_t>(next.size()))
                    : std::vector<uint32_t>(1, 1);
  Bytes payload = image.encodeHead();
  payload.insert(payload.end(), old.begin(), old.end());
  return payload;
}

TEST(Recovery, AJournalThatLiesChangesNothingNoCallCould) {
  // Records of 16 floats and, in the layout with every record field, a 24-byte header.
  constexpr int kAll = 0x3F;
  // Records lie one behind the other from byte 504, so record i starts at 504 + 88 * i: the second
  // at 592, and the end of six records is 504 + 528 = 1032.
  const int64_t kRecord = 24 + 64;
  struct Case {
    const char* what;
    int flags;
    std::function<void(::OrvFile*)> calls;
    std::function<Bytes(const Left&)> journal;
    std::optional<State> expected;  // nothing: the open fails
  };
  // Changes the removal entry in place and passes the others on untouched. It returns true in both
  // cases, so nothing is dropped.
  auto removal = [](Type type, Bytes& p, auto&& change) {
    if (type != Type::kRemoved) return true;
    orv::journal::RemovalEntry r = orv::journal::RemovalEntry::decode(p.data());
    change(r);
    r.encode(p.data());
    return true;
  };
  auto withoutImages = [](Type type, Bytes&, size_t) { return type != Type::kBefore; };
  State withAppend = closedState(6);
  withAppend.subfiles.push_back({6, 600});
  // Three outcomes are possible. When the entries contradict the container, the open fails; when a
  // single change is not proven, that change does not count and the earlier state shows; when the
  // extra entries have no effect, the honest append still shows.
  const Case cases[] = {
      {"a removal without the images of what its move overwrote", kAll,
       [](::OrvFile* f) { ASSERT_EQ(orv_deleteSubfiles(f, 1, 2), 0); },
       [&](const Left& l) { return edited(l.journal, withoutImages); }, std::nullopt},
      {"a removal whose moved records are not the ones there", kAll,
       [](::OrvFile* f) { ASSERT_EQ(orv_deleteSubfiles(f, 1, 2), 0); },
       [&](const Left& l) {
         return edited(l.journal, [&](Type t, Bytes& p, size_t) {
           return removal(t, p, [](orv::journal::RemovalEntry& r) { r.moved ^= 1; });
         });
       },
       std::nullopt},
      {"a keep whose range does not start at a record", kAll,
       [](::OrvFile* f) { ASSERT_EQ(orv_keepSubfiles(f, 2, 4), 0); },
       [&](const Left& l) {
         // Records are 88 bytes long, so a start moved by 4 lies inside one. Keeping from there
         // would take the end of one record and the beginning of the next as a subfile.
         return edited(l.journal, [&](Type t, Bytes& p, size_t) {
           return removal(t, p, [](orv::journal::RemovalEntry& r) { r.start += 4; });
         });
       },
       std::nullopt},
      {"a removal whose state is not the one it leaves", kAll,
       [](::OrvFile* f) { ASSERT_EQ(orv_deleteSubfiles(f, 1, 2), 0); },
       [&](const Left& l) {
         return edited(l.journal, [&](Type t, Bytes& p, size_t) {
           return removal(t, p, [](orv::journal::RemovalEntry& r) { r.state += 1; });
         });
       },
       std::nullopt},
      {"an image of bytes nobody was writing", kAll, [](::OrvFile* f) { append(f, 6, 600); },
       [&](const Left& l) {
         // Put back as it asks, this image would write 0xAA over subfile 0, which no call had
         // touched. Its sums of 0xBB do not fit the bytes there either.
         return edited(l.journal, [](Type, Bytes&, size_t) { return true; },
                       {{Type::kBefore, beforeImage(504, Bytes(kRecord, 0xAA),
                                                    Bytes(kRecord, 0xBB))}});
       },
       std::nullopt},
      {"an image of bytes not on the disk that no change wrote", kAll,
       [](::OrvFile* f) { append(f, 6, 600); },
       [&](const Left& l) {
         // The same lie about subfile 1, at 504 + 88 = 592, but without the flag that says the old
         // bytes had been on the disk. It is refused as well, since no change in the journal wrote
         // that place.
         return edited(l.journal, [](Type, Bytes&, size_t) { return true; },
                       {{Type::kBefore, beforeImage(504 + kRecord, Bytes(kRecord, 0xAA),
                                                    Bytes(kRecord, 0xBB), false)}});
       },
       std::nullopt},
      {"a rewrite whose tValue was changed", kAll, [](::OrvFile* f) { rewrite(f, 2, 2.5, 250); },
       [&](const Left& l) {
         // The payload has the index in its first 4 bytes and the tValue behind it. With 7.0 there
         // the entry no longer fits its proof, so the rewrite does not count and subfile 2 is
         // 2/200 again, neither 2.5/250 nor 7/250.
         return edited(l.journal, [](Type t, Bytes& p, size_t) {
           if (t == Type::kRewritten) little_endian::store<double>(p.data() + 4, 7.0);
           return true;
         });
       },
       closedState(6)},
      {"an append proven by its record's bytes alone", FLAG_TVALUE_TABLE,
       [](::OrvFile* f) { append(f, 6, 600); },
       [&](const Left& l) {
         // A valid proof covers the entry's fields as well as the record's bytes. This one is made
         // without proofOfFields, so it fits the bytes but not the index and tValue claimed for
         // them, and the append is not counted.
         return edited(l.journal, [&](Type t, Bytes& p, size_t) {
           if (t != Type::kAppended) return true;
           orv::journal::RecordEntry r = orv::journal::RecordEntry::decode(p.data());
           r.proof = orv::journal::checksum(l.container.data() + r.offset,
                                            static_cast<size_t>(r.length));
           r.encode(p.data());
           return true;
         });
       },
       closedState(6)},
      {"an append of the table's bytes, proven", kAll,
       [](::OrvFile* f) { rewrite(f, 0, 0, 0); },  // the same bytes: a journal, the table kept
       [&](const Left& l) {
         // The bytes behind the records, the closed table, claimed as a record.
         orv::journal::RecordEntry r{6, 6.0, 504 + 6 * kRecord, static_cast<int32_t>(kRecord), 0};
         // Here the proof is made the right way, fields included, so it holds. The claim still has
         // to fail because the bytes from 1032 on belong to the table and not to a record that was
         // appended.
         r.proof = orv::journal::checksum(l.container.data() + r.offset,
                                          static_cast<size_t>(r.length), r.proofOfFields());
         Bytes payload(orv::journal::RecordEntry::kSize);
         r.encode(payload.data());
         return edited(l.journal, [](Type, Bytes&, size_t) { return true; },
                       {{Type::kAppended, payload}});
       },
       closedState(6)},
      {"images at the ends of the 64-bit range", kAll, [](::OrvFile* f) { append(f, 6, 600); },
       [&](const Left& l) {
         // The first image ends exactly at INT64_MAX, where rounding up to a whole sector would
         // overflow; the second has a negative offset. Neither can describe bytes of the file, and
         // the append of 6/600 shows all the same.
         return edited(l.journal, [](Type, Bytes&, size_t) { return true; },
                       {{Type::kBefore, beforeImage(INT64_MAX - 4, Bytes(4, 1), Bytes(4, 2))},
                        {Type::kBefore, beforeImage(INT64_MIN, Bytes(4, 1), Bytes(4, 2))}});
       },
       withAppend},
      {"10,000 empty images, each with a rewrite", kAll, [](::OrvFile* f) { append(f, 6, 600); },
       [&](const Left& l) {
         std::vector<Written> more;
         orv::journal::RecordEntry r{0, 0.0, 504, static_cast<int32_t>(kRecord), 1};
         Bytes payload(orv::journal::RecordEntry::kSize);
         r.encode(payload.data());
         // The images hold no bytes and restore nothing, and the proof of 1 in the rewrites was
         // not computed from any record, so subfile 0 stays 0/0. A recovery that went through all
         // images for each rewrite would take 10,000 * 10,000 = 100 million steps here.
         for (int i = 0; i < 10000; ++i) {
           more.push_back({Type::kBefore, beforeImage(504, {}, {})});
           more.push_back({Type::kRewritten, payload});
         }
         return edited(l.journal, [](Type, Bytes&, size_t) { return true; }, more);
       },
       withAppend},
  };
  // Each case has a disk of its own. The container stays as the abandoned writer left it, and only
  // the journal is exchanged for the edited one. Reading and writing opens have to come to the
  // same result.
  for (const Case& c : cases) {
    MemoryDisk disk;
    makeClosed(disk, kName, 6, c.flags);
    const Left left = abandon(disk, c.calls);
    disk.put(kJournal, c.journal(left));
    EXPECT_EQ(observe(disk, "r"), c.expected) << c.what;
    EXPECT_EQ(observe(disk, "rw"), c.expected) << c.what;
  }
}

// Fixed-size records are found by their size: a stored offset column is never used to find
// them, and whatever numbers it holds move down with a removal without overflowing.
TEST(Recovery, AnOffsetColumnAtTheEndsOfTheRangeMovesDown) {
  MemoryDisk disk;
  makeClosed(disk, kName, 4, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE);
  Bytes bytes = *disk.find(kName);
  // The header holds the table's position as 64 bits at byte 472. The two stores below change the
  // second and third entries of the column.
  const int64_t table = little_endian::load<int64_t>(bytes.data() + 472);
  little_endian::store<int64_t>(bytes.data() + table + 8, INT64_MIN);
  little_endian::store<int64_t>(bytes.data() + table + 16, INT64_MAX);
  // The table lies outside both checksums.
  disk.put(kName, bytes);
  orv::OrvFile container(disk.fileSystem());
  container.open(kName, "rw");
  // From the tValues 0, 1, 2, 3 this leaves 1, 2, 3, and the keep of indexes 1 to 2 leaves 2, 3.
  // Both calls take records away from the front, so offsets move down twice, and INT64_MIN has no
  // room below it. Index 0 then reads 2.0.
  container.deleteSubfiles(0, 0);
  container.keepSubfiles(1, 2);
  EXPECT_EQ(container.nbrSubfiles(), 2);
  EXPECT_EQ(container.readSubfile(0), 2.0);
  container.close();
}

// A reader that may not write (a read-only folder or file) still sees what a journal holds.
TEST(Recovery, AReaderThatCannotWriteSeesTheJournal) {
  MemoryDisk disk;
  makeClosed(disk, kName, 3, FLAG_TVALUE_TABLE);
  abandon(disk, [](::OrvFile* f) { append(f, 3, 300); });
  auto plan = std::make_shared<FaultPlan>();
  // From the first write on, each one would fail and be counted. The check of plan->faults at the
  // end therefore proves that the reader did not even try to write.
  plan->failWritesFrom = 1;
  orv::OrvFile reader(faultyFiles(plan, disk.fileSystem()));
  reader.open(kName, "r");
  EXPECT_EQ(reader.nbrSubfiles(), 4);
  EXPECT_EQ(reader.readSubfile(3), 3.0);
  reader.close();
  EXPECT_EQ(plan->faults, 0);
}

}  // namespace

namespace {

// A container reached through a link has its journal beside the file itself, so that every
// name it is opened by finds it.
TEST(Recovery, TheJournalLiesBesideTheFileALinkNames) {
  // Links need the real file system, so this test works in a temporary folder instead of on a
  // MemoryDisk.
  TempFolder folder;
  const std::string real = folder.path("real.orv"), link = folder.path("link.orv");
  orv::OrvFile made;
  made.create(real.c_str(), orv::WideString::fromCString("a"), orv::WideString::fromCString("b"),
              orv::WideString::fromCString("c"),
              reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
              reinterpret_cast<orv::DataDirectory*>(subfileDirectory()), 4, FLAG_TVALUE_TABLE);
  made.close();
  std::error_code error;
  // The form with an error code does not throw. Where links are not available or not permitted,
  // the test is skipped.
  std::filesystem::create_symlink(real, link, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  orv::OrvFile writer;
  writer.open(link.c_str(), "rw");
  append(handle(writer), 0, 0);
  // Checked while the writer is still open, because its close removes the journal.
  EXPECT_TRUE(std::filesystem::exists(real + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(link + "-journal"));
  writer.close();
  EXPECT_FALSE(std::filesystem::exists(real + "-journal"));
}

}  // namespace

namespace {

// Files whose container cannot be cut: a create over an older file stops right after its
// journal is complete, before it empties the file.
class Uncuttable final : public orv::platform::FileSystem {
 public:
  explicit Uncuttable(std::shared_ptr<orv::platform::FileSystem> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<orv::platform::File> open(const char* path,
                                            orv::platform::File::Mode mode) override {
    auto file = inner_->open(path, mode);
    // Only the container gets the faults. The journal is opened under another name and is written
    // normally, so it can be completed before the first write to the container fails.
    if (std::string(path) != kName) return file;
    return std::make_unique<FaultyFile>(std::move(file), plan_);
  }
  bool exists(const char* path) override { return inner_->exists(path); }
  void remove(const char* path) override { inner_->remove(path); }
  void syncFolder(const char* path) override { inner_->syncFolder(path); }
  std::string resolve(const char* path) override { return inner_->resolve(path); }
  // Open to the test, which sets the fault after making the object. A plan without faults lets
  // everything through.
  std::shared_ptr<FaultPlan> plan_ = std::make_shared<FaultPlan>();

 private:
  std::shared_ptr<orv::platform::FileSystem> inner_;
};

// A create over an older container, stopped anywhere, leaves the new empty container or the
// old one, never a file that opens to neither.
TEST(Recovery, ACreateOverAnOlderFileStoppedBeforeItEmptiedItIsFinished) {
  // In the second round the older file comes with a journal of its own, which the create has to
  // replace: what was pending for the old container must not come back in the new one.
  for (const bool oldHasJournal : {false, true}) {
    MemoryDisk disk;
    makeClosed(disk, kName, 5, FLAG_TVALUE_TABLE);
    if (oldHasJournal) abandon(disk, [](::OrvFile* f) { append(f, 5, 500); });
    auto files = std::make_shared<Uncuttable>(disk.fileSystem());
    files->plan_->failWritesFrom = 1;  // its first write to the container: emptying it
    {
      // A create that fails leaves the directories with the caller.
      std::unique_ptr<orv::DataDirectory> header(
          reinterpret_cast<orv::DataDirectory*>(headerDirectory()));
      std::unique_ptr<orv::DataDirectory> subfiles(
          reinterpret_cast<orv::DataDirectory*>(subfileDirectory()));
      // Declared after the two directories, so it is destroyed before them.
      orv::OrvFile creator(files);
      EXPECT_THROW(creator.create(kName, orv::WideString::fromCString("a"),
                                  orv::WideString::fromCString("b"),
                                  orv::WideString::fromCString("c"), header.get(),
                                  subfiles.get(), 4, FLAG_TVALUE_TABLE),
                   orv::IOException);
    }
    ASSERT_NE(disk.find(kJournal), nullptr);
    // An empty state is the new container's. The five old subfiles, and the sixth from the old
    // journal, are gone, although the container file itself was never emptied. These opens use the
    // disk without faults.
    EXPECT_EQ(observe(disk, "r"), State{}) << oldHasJournal;
    EXPECT_EQ(observe(disk, "rw"), State{}) << oldHasJournal;
    EXPECT_EQ(disk.find(kJournal), nullptr);
  }
}

}  // namespace

namespace {

// A rewrite that fails at any of its writes (the image, the record, the entry that says it is
// done) leaves the record as it was, and so does the close that follows.
TEST(Rewrite, AFailedRewriteLeavesTheRecordAsItWas) {
  // The fault moves one write further in each round, so each step of the rewrite gets its turn. A
  // rewrite with fewer writes than n simply succeeds, and that round ends at the `continue`
  // without a check of the files.
  for (int n = 1; n <= 12; ++n) {
    MemoryDisk disk;
    makeClosed(disk, kName, 4, FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM);
    auto plan = std::make_shared<FaultPlan>();
    {
      orv::OrvFile writer(faultyFiles(plan, disk.fileSystem()));
      writer.open(kName, "rw");
      ASSERT_EQ(writer.readSubfile(2), 2.0);
      fillSpectrum(handle(writer), 777);
      plan->shortWriteIn(n);  // stores half, then fails
      const bool failed = orv_writeSubfile(handle(writer), 2, 2.0) != 0;
      // The close has to work normally, so the remaining faults are taken away first. The count in
      // plan->faults is still used on the next line to tell whether the fault was reached.
      plan->clearFaults();
      EXPECT_EQ(failed, plan->faults > 0) << n;
      if (!failed) continue;
      writer.close();
    }
    // The tValue written was the old one, 2.0, so only the content shows the outcome: subfile 2
    // must read 200 and not 777.
    State expected = closedState(4);
    EXPECT_EQ(observe(disk, "r"), expected) << "the fault at write " << n;
  }
}

}  // namespace
