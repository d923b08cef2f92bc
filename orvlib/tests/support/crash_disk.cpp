/*
 * Keeps a disk in memory, logs what is done to it, and works out from the log what a killed
 * process or a power cut could leave behind. The file system and its open files share one live
 * state: an accepted change alters the bytes at once and appends an operation. The replay starts
 * from the same files and takes the log one operation at a time, holding for each file the last
 * synced bytes, the newest bytes and the changes between them. A kill keeps the newest bytes; a
 * power cut gives each file with unsynced changes a fate, which is then turned into bytes.
 */
#include "support/crash_disk.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "base/exceptions.h"

namespace orv::test {

namespace {

// The unit a torn write is stored in. Sectors are counted from the start of the file, not from the
// start of the write.
constexpr int64_t kSector = 512;
constexpr int64_t kBlock = 4096;
// Bounds the memory one file can take: a write, truncation or reservation past 256 MiB fails like
// a full disk instead of resizing the vector.
constexpr int64_t kMaxFileSize = int64_t{1} << 28;

// Accepts both separators and drops the last one: "a/b.orv" gives "a", and a bare name gives the
// empty string, so bare names all share one folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

[[noreturn]] void fail(const char* text) { throw IOException::fromSystemText(text); }

// Grows the file when the write ends past its end, filling any gap with zeros: 2 bytes at position
// 6 of a 4-byte file give 8 bytes, with 4 and 5 zero. The copy is skipped at length 0 because
// memcpy must not get a null pointer even then.
void writeInto(std::vector<uint8_t>& bytes, int64_t position, const uint8_t* data, int64_t length) {
  const auto end = static_cast<size_t>(position + length);
  if (bytes.size() < end) bytes.resize(end, 0);
  if (length > 0) std::memcpy(bytes.data() + position, data, static_cast<size_t>(length));
}

// Applies a write or a truncation.
void applyChange(std::vector<uint8_t>& bytes, const DiskOp& op) {
  if (op.kind == DiskOp::Kind::kWrite) {
    writeInto(bytes, op.position, op.bytes.data(), static_cast<int64_t>(op.bytes.size()));
  } else {
    // For a truncation the position is the new length; a length past the end extends the file with
    // zeros.
    bytes.resize(static_cast<size_t>(op.position), 0);
  }
}

// Two 64-bit lanes take the same words but combine them differently, one by xor and one by
// addition, so that two inputs have to collide in both to be taken for equal. The result depends
// on the order of the calls.
struct Mixer {
  uint64_t a = 0x243F6A8885A308D3u, b = 0x13198A2E03707344u;
  void add(uint64_t w) {
    a = (a ^ w) * 0x9E3779B97F4A7C15u;
    a ^= a >> 29;
    b = (b + w) * 0xC2B2AE3D27D4EB4Fu;
    b ^= b >> 31;
  }
  void add(const uint8_t* p, size_t n) {
    // The length goes in first, so that "ab" followed by "c" does not feed the same words as "a"
    // followed by "bc", and so that the zero padding of the last word cannot be mistaken for data.
    add(n);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      add(w);
    }
    uint64_t last = 0;
    if (i < n) std::memcpy(&last, p + i, n - i);
    add(last);
  }
};

const char* modeName(platform::File::Mode mode) {
  switch (mode) {
    case platform::File::Mode::kRead:
      return "r";
    case platform::File::Mode::kReadWrite:
      return "rw";
    case platform::File::Mode::kCreate:
      return "create";
  }
  return "?";
}

}  // namespace

DiskState::Hash DiskState::hash() const {
  Mixer mixer;
  for (const auto& [name, file] : files) {
    mixer.add(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    mixer.add(file.id);
    mixer.add(file.bytes.data(), file.bytes.size());
  }
  return {mixer.a, mixer.b};
}

std::string DiskOp::describe() const {
  switch (kind) {
    case Kind::kCreate:
      return "create " + path;
    case Kind::kOpen:
      return std::string("open ") + path + " " + modeName(mode);
    case Kind::kWrite:
      return "write " + path + " " + std::to_string(position) + "+" + std::to_string(bytes.size());
    case Kind::kTruncate:
      return "truncate " + path + " to " + std::to_string(position);
    case Kind::kReserve:
      return "reserve " + path + " " + std::to_string(position);
    case Kind::kSync:
      return "sync " + path;
    case Kind::kSyncFolder:
      return "sync folder of " + path;
    case Kind::kRemove:
      return "remove " + path;
  }
  return "?";
}

// ---- The live disk ----

namespace crash_disk_detail {

// Held through shared_ptr by the disk, its file systems and its open files, so a file handle stays
// valid even if the disk object goes first.
struct Live {
  struct Node {
    uint64_t id = 0;
    std::vector<uint8_t> bytes;
    bool open = false;
  };
  std::map<std::string, std::shared_ptr<Node>> names;
  std::vector<DiskOp> log;
  uint64_t nextId = 1;
  // Set by CrashDisk::halt() and not cleared again. From then on whatever would add to the log
  // throws, which leaves the log as it stood at the halt; reads, lengths and exists() still
  // answer.
  bool halted = false;

  void alive() const {
    if (halted) fail("Input/output error");
  }
};

}  // namespace crash_disk_detail

namespace {

using crash_disk_detail::Live;

class CrashFile final : public platform::File {
 public:
  CrashFile(std::shared_ptr<Live> live, std::shared_ptr<Live::Node> node, std::string path,
            bool readOnly)
      : live_(std::move(live)),
        node_(std::move(node)),
        path_(std::move(path)),
        readOnly_(readOnly) {
    node_->open = true;
  }
  ~CrashFile() override { node_->open = false; }

  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    if (position < 0 || length < 0) fail("Invalid argument");
    const auto size = static_cast<int64_t>(node_->bytes.size());
    // A read across the end is shortened and one past it gives 0: in a 10-byte file, 4 bytes asked
    // at position 8 return 2.
    const int64_t n = std::clamp<int64_t>(size - position, 0, length);
    if (n > 0) std::memcpy(buffer, node_->bytes.data() + position, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
  }

  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    // All checks come before the bytes change, so a refused write leaves neither a changed file
    // nor a log entry. The replay depends on this: bytes and log must tell the same story.
    changing();
    if (position < 0 || length < 0) fail("Invalid argument");
    if (position + length > kMaxFileSize) fail("No space left on device");
    writeInto(node_->bytes, position, buffer, length);
    DiskOp op = make(DiskOp::Kind::kWrite, position);
    op.bytes.assign(buffer, buffer + length);
    live_->log.push_back(std::move(op));
  }

  int64_t length() override { return static_cast<int64_t>(node_->bytes.size()); }

  void truncate(int64_t length) override {
    changing();
    if (length < 0) fail("Invalid argument");
    if (length > kMaxFileSize) fail("No space left on device");
    node_->bytes.resize(static_cast<size_t>(length), 0);
    live_->log.push_back(make(DiskOp::Kind::kTruncate, length));
  }

  // Only the halt is checked, so a file opened for reading can be synced too. The live bytes need
  // no change; the entry matters in the replay, where it makes the pending changes durable.
  void sync() override {
    live_->alive();
    live_->log.push_back(make(DiskOp::Kind::kSync, 0));
  }

  void reserve(int64_t length) override {
    changing();
    if (length > kMaxFileSize) fail("No space left on device");
    // Logged but without effect on length or contents, here and in the replay.
    live_->log.push_back(make(DiskOp::Kind::kReserve, length));
  }

  platform::FileIdentity identity() override { return {CrashDisk::kVolume, node_->id}; }

 private:
  void changing() const {
    live_->alive();
    if (readOnly_) fail("Bad file descriptor");
  }
  // The position field doubles as the length for truncations and reservations. The id ties the
  // operation to the file itself, because a name can be removed and created again.
  DiskOp make(DiskOp::Kind kind, int64_t position) const {
    DiskOp op;
    op.kind = kind;
    op.path = path_;
    op.id = node_->id;
    op.position = position;
    return op;
  }

  std::shared_ptr<Live> live_;
  std::shared_ptr<Live::Node> node_;
  std::string path_;
  bool readOnly_;
};

class CrashFileSystem final : public platform::FileSystem {
 public:
  explicit CrashFileSystem(std::shared_ptr<Live> live) : live_(std::move(live)) {}

  std::unique_ptr<platform::File> open(const char* path, platform::File::Mode mode) override {
    live_->alive();
    DiskOp op;
    op.path = path;
    op.mode = mode;
    auto found = live_->names.find(path);
    if (found == live_->names.end()) {
      // The mode decides only what happens to a missing name. An existing file opened with kCreate
      // keeps its bytes and is logged as an open, so the replay does not start a new node for it.
      if (mode != platform::File::Mode::kCreate) fail("No such file or directory");
      auto node = std::make_shared<Live::Node>();
      node->id = live_->nextId++;
      found = live_->names.emplace(path, std::move(node)).first;
      op.kind = DiskOp::Kind::kCreate;
    } else {
      // One handle at a time, whatever the modes; the flag is cleared when the CrashFile is
      // destroyed.
      if (found->second->open) fail("Resource temporarily unavailable");
      op.kind = DiskOp::Kind::kOpen;
    }
    op.id = found->second->id;
    live_->log.push_back(std::move(op));
    return std::make_unique<CrashFile>(live_, found->second, path,
                                       mode == platform::File::Mode::kRead);
  }

  bool exists(const char* path) override { return live_->names.count(path) != 0; }

  void remove(const char* path) override {
    live_->alive();
    const auto found = live_->names.find(path);
    if (found == live_->names.end()) return;
    // As on Windows: an open file keeps its name.
    if (found->second->open) fail("Resource temporarily unavailable");
    DiskOp op;
    op.kind = DiskOp::Kind::kRemove;
    op.path = path;
    op.id = found->second->id;
    live_->names.erase(found);
    live_->log.push_back(std::move(op));
  }

  void syncFolder(const char* path) override {
    live_->alive();
    DiskOp op;
    op.kind = DiskOp::Kind::kSyncFolder;
    op.path = path;
    live_->log.push_back(std::move(op));
  }

  // Paths are not normalised, so two spellings of one path are two different files on this disk.
  std::string resolve(const char* path) override { return path; }

 private:
  std::shared_ptr<Live> live_;
};

}  // namespace

CrashDisk::CrashDisk(const DiskState& start) : start_(start), live_(std::make_shared<Live>()) {
  for (const auto& [name, file] : start.files) {
    auto node = std::make_shared<Live::Node>();
    node->id = file.id;
    node->bytes = file.bytes;
    live_->names.emplace(name, std::move(node));
    // Keeps new ids above those of the starting files: with ids 3 and 7 the next file gets 8. A
    // shared id would make the replay mix the changes of two files.
    live_->nextId = std::max(live_->nextId, file.id + 1);
  }
}

CrashDisk::~CrashDisk() = default;

std::shared_ptr<platform::FileSystem> CrashDisk::fileSystem() const {
  return std::make_shared<CrashFileSystem>(live_);
}

const std::vector<DiskOp>& CrashDisk::log() const { return live_->log; }

DiskState CrashDisk::now() const {
  DiskState state;
  for (const auto& [name, node] : live_->names) state.files[name] = {node->id, node->bytes};
  return state;
}

void CrashDisk::halt() { live_->halted = true; }

// ---- Replaying a record ----

struct CrashReplay::Node {
  uint64_t id = 0;
  std::vector<uint8_t> durable;  // at its last sync
  // Equals the durable bytes with the pending changes applied in order; apply() has to keep all
  // three in step.
  std::vector<uint8_t> current;
  std::vector<size_t> pending;  // the writes and truncations since, as indices into the log
};

struct CrashReplay::Fate {
  // From simplest to least orderly: the last synced bytes, the newest bytes, the first few
  // changes, the first few plus some sectors of the next write, and blocks that each stop at a
  // moment of their own. The fields below are read only for the kinds they name.
  enum class Kind { kDropped, kAll, kPrefix, kTorn, kBlocks };
  Kind kind = Kind::kAll;
  size_t kept = 0;           // kPrefix: pending changes kept; kTorn: those before the torn write
  std::vector<bool> stored;  // kTorn: per sector of the torn write
  int64_t blockSize = 0;     // kBlocks
  std::map<int64_t, size_t> cuts;  // kBlocks: block -> pending changes it holds
  size_t lengthCut = 0;            // kBlocks: pending changes the length holds
};

CrashReplay::CrashReplay(const DiskState& start, const std::vector<DiskOp>& log) : log_(log) {
  for (const auto& [name, file] : start.files) {
    auto node = std::make_unique<Node>();
    node->id = file.id;
    // The starting files count as fully synced, and their names are not pending, so no power cut
    // can lose them.
    node->durable = node->current = file.bytes;
    nodes_[file.id] = std::move(node);
    names_[name] = file.id;
  }
}

CrashReplay::~CrashReplay() = default;

// Takes exactly one operation, so the caller can ask for crash states between any two. Going past
// the end of the log throws std::out_of_range.
void CrashReplay::apply() {
  const DiskOp& op = log_.at(applied_);
  const size_t index = applied_++;
  auto flushFolder = [&](const std::string& path) {
    const std::string folder = folderOf(path);
    // Syncing a folder settles the names of all files created in it, not just the one in the path.
    // It does nothing for their contents, which need a sync of the file.
    std::erase_if(pendingNames_, [&](const std::string& name) { return folderOf(name) == folder; });
  };
  switch (op.kind) {
    case DiskOp::Kind::kCreate: {
      auto node = std::make_unique<Node>();
      node->id = op.id;
      nodes_[op.id] = std::move(node);
      names_[op.path] = op.id;
      pendingNames_.push_back(op.path);
      break;
    }
    case DiskOp::Kind::kWrite:
    case DiskOp::Kind::kTruncate: {
      Node& node = *nodes_.at(op.id);
      applyChange(node.current, op);
      node.pending.push_back(index);
      break;
    }
    case DiskOp::Kind::kSync: {
      Node& node = *nodes_.at(op.id);
      node.durable = node.current;
      node.pending.clear();
      break;
    }
    case DiskOp::Kind::kSyncFolder:
      flushFolder(op.path);
      break;
    case DiskOp::Kind::kRemove:
      // A removal is durable at once: the file and its pending changes are forgotten, so no later
      // state brings it back. It also settles the other pending names of the folder, as a folder
      // sync would.
      names_.erase(op.path);
      nodes_.erase(op.id);
      std::erase(pendingNames_, op.path);
      flushFolder(op.path);
      break;
    case DiskOp::Kind::kOpen:
    case DiskOp::Kind::kReserve:
      break;
  }
}

bool CrashReplay::namePending(const std::string& name) const {
  return std::find(pendingNames_.begin(), pendingNames_.end(), name) != pendingNames_.end();
}

// What the process handed to the system outlives the process, so unsynced changes and unsynced
// names are both kept.
CrashState CrashReplay::killed() const {
  CrashState state;
  for (const auto& [name, id] : names_) state.disk.files[name] = {id, nodes_.at(id)->current};
  state.variant = "process killed (every operation kept)";
  return state;
}

std::vector<uint8_t> CrashReplay::contentOf(const Node& node, const Fate& fate) const {
  switch (fate.kind) {
    case Fate::Kind::kDropped:
      return node.durable;
    case Fate::Kind::kAll:
      return node.current;
    case Fate::Kind::kPrefix:
    case Fate::Kind::kTorn: {
      std::vector<uint8_t> bytes = node.durable;
      for (size_t k = 0; k < fate.kept; ++k) applyChange(bytes, log_[node.pending[k]]);
      if (fate.kind == Fate::Kind::kTorn) {
        // The torn write is the one right after the kept prefix; the changes that follow it are
        // lost.
        const DiskOp& op = log_[node.pending[fate.kept]];
        const int64_t end = op.position + static_cast<int64_t>(op.bytes.size());
        const int64_t first = op.position / kSector;
        for (size_t s = 0; s < fate.stored.size(); ++s) {
          if (!fate.stored[s]) continue;
          // The first and last sectors are clipped to the write. For 600 bytes at position 500,
          // sector 0 covers 500 to 512, sector 1 covers 512 to 1024 and sector 2 covers 1024 to
          // 1100, ends excluded.
          const int64_t from = std::max(op.position, (first + static_cast<int64_t>(s)) * kSector);
          const int64_t to = std::min(end, (first + static_cast<int64_t>(s) + 1) * kSector);
          writeInto(bytes, from, op.bytes.data() + (from - op.position), to - from);
        }
      }
      return bytes;
    }
    case Fate::Kind::kBlocks: {
      // Each block takes its bytes from the file as it stood after its own number of changes.
      std::multimap<size_t, int64_t> byCut;
      for (const auto& [block, cut] : fate.cuts) byCut.emplace(cut, block);
      std::vector<uint8_t> image = node.durable;
      std::vector<uint8_t> result = node.durable;
      size_t length = node.durable.size();
      const size_t n = node.pending.size();
      // The image is the file after t changes, and a block is copied out when t reaches its cut.
      // With two pending changes and the cuts 0:0 and 1:2, block 0 is taken at t = 0 from the
      // durable bytes and block 1 at t = 2 with both changes in. Blocks without a cut keep their
      // durable bytes.
      for (size_t t = 0; t <= n; ++t) {
        // Has to come before change t is applied: a length cut of 0 then means the durable length,
        // and one of n the length after all changes.
        if (t == fate.lengthCut) length = image.size();
        const auto [from, to] = byCut.equal_range(t);
        for (auto it = from; it != to; ++it) {
          const int64_t begin = it->second * fate.blockSize;
          const int64_t end = begin + fate.blockSize;
          if (static_cast<int64_t>(result.size()) < end) result.resize(static_cast<size_t>(end), 0);
          for (int64_t at = begin; at < end; ++at) {
            result[static_cast<size_t>(at)] =
                at < static_cast<int64_t>(image.size()) ? image[static_cast<size_t>(at)] : 0;
          }
        }
        if (t == n) break;
        const DiskOp& change = log_[node.pending[t]];
        // A cut the length does not hold frees nothing yet: the bytes stay where they were.
        if (change.kind == DiskOp::Kind::kWrite || t < fate.lengthCut) applyChange(image, change);
      }
      // Copying whole blocks may have run past the end, so the length chosen above is imposed
      // last.
      result.resize(length, 0);
      return result;
    }
  }
  return {};
}

// Out of 100 rolls, 10 lose everything, 8 keep everything, 22 keep a prefix, 28 tear a write, and
// 32 reorder blocks, 17 of them in 4096-byte blocks and 15 in sectors. If no write spans two
// sectors, the tearing share becomes prefixes.
CrashReplay::Fate CrashReplay::drawFate(const Node& node, Rng& rng) const {
  Fate fate;
  const size_t n = node.pending.size();
  if (n == 0) return fate;
  const uint64_t roll = rng.below(100);
  if (roll < 10) {
    fate.kind = Fate::Kind::kDropped;
    return fate;
  }
  if (roll < 18) return fate;  // all kept
  if (roll < 68) {
    // Torn: a prefix, then a write of two sectors or more stored in part.
    std::vector<size_t> tearable;
    for (size_t k = 0; k < n; ++k) {
      const DiskOp& op = log_[node.pending[k]];
      if (op.kind != DiskOp::Kind::kWrite || op.bytes.empty()) continue;
      // Last sector minus first, plus one: 600 bytes at 500 end with byte 1099 in sector 2 and
      // begin in sector 0, so they span 3.
      const int64_t sectors = (op.position + static_cast<int64_t>(op.bytes.size()) - 1) / kSector -
                              op.position / kSector + 1;
      if (sectors >= 2) tearable.push_back(k);
    }
    if (roll < 40 || tearable.empty()) {
      fate.kind = Fate::Kind::kPrefix;
      // A prefix here is neither empty nor complete. A single change has no such prefix, so the
      // next line tosses between losing and keeping it.
      fate.kept = n >= 2 ? static_cast<size_t>(rng.between(1, static_cast<int32_t>(n) - 1)) : 0;
      if (n < 2) fate.kind = rng.percent(50) ? Fate::Kind::kDropped : Fate::Kind::kAll;
      return fate;
    }
    fate.kind = Fate::Kind::kTorn;
    fate.kept = tearable[rng.index(tearable.size())];
    const DiskOp& op = log_[node.pending[fate.kept]];
    const int64_t sectors = (op.position + static_cast<int64_t>(op.bytes.size()) - 1) / kSector -
                            op.position / kSector + 1;
    fate.stored.assign(static_cast<size_t>(sectors), false);
    // Neither none nor all: one sector kept or lost at least.
    bool any = false, all = true;
    for (size_t s = 0; s < fate.stored.size(); ++s) {
      fate.stored[s] = rng.percent(50);
      any = any || fate.stored[s];
      all = all && fate.stored[s];
    }
    // At most one of these two corrections applies. With two sectors or more, clearing one still
    // leaves another stored.
    if (!any) fate.stored[rng.index(fate.stored.size())] = true;
    if (all) fate.stored[rng.index(fate.stored.size())] = false;
    return fate;
  }
  fate.kind = Fate::Kind::kBlocks;
  fate.blockSize = roll < 85 ? kBlock : kSector;
  // The length is drawn apart from the blocks, so a file may come back longer or shorter than its
  // data suggests. It must be drawn before the loop below, which compares truncations with it.
  fate.lengthCut = rng.percent(50) ? n : rng.index(n + 1);
  // The moments each block can hold: durable, after each change that touched it.
  std::map<int64_t, std::vector<size_t>> moments;
  std::map<int64_t, size_t> least;  // a cut the length holds never lets the bytes it cut back
  int64_t size = static_cast<int64_t>(node.durable.size());
  auto touch = [&](int64_t from, int64_t to, size_t after) {
    // With 4096-byte blocks, the range 4000 to 5000 touches blocks 0 and 1. The test of from
    // against to keeps an empty range from touching anything.
    for (int64_t b = from / fate.blockSize; from < to && b <= (to - 1) / fate.blockSize; ++b)
      moments[b].push_back(after);
  };
  for (size_t k = 0; k < n; ++k) {
    const DiskOp& op = log_[node.pending[k]];
    if (op.kind == DiskOp::Kind::kWrite) {
      const int64_t end = op.position + static_cast<int64_t>(op.bytes.size());
      touch(op.position, end, k + 1);
      size = std::max(size, end);
    } else {
      touch(std::min(op.position, size), std::max(op.position, size), k + 1);
      // When a shrinking truncation is part of the stored length, the blocks it cut must be at
      // least that recent. Say the first change cuts 8192 bytes to 4096: block 1 then gets a floor
      // of 1. Without it, a later write that grows the file could show the old bytes again where
      // zeros belong.
      if (op.position < size && k < fate.lengthCut) {
        for (int64_t b = op.position / fate.blockSize; b <= (size - 1) / fate.blockSize; ++b)
          least[b] = std::max(least[b], k + 1);
      }
      size = op.position;
    }
  }
  for (const auto& [block, after] : moments) {
    const uint64_t pick = rng.below(100);
    // Weighted to the extremes: 40 in 100 blocks stay durable, 40 take every change, and the rest
    // stop after one of the changes that touched them. The floor is applied afterwards and can
    // only raise the cut.
    size_t cut = pick < 40 ? 0 : pick < 80 ? n : after[rng.index(after.size())];
    const auto floor = least.find(block);
    if (floor != least.end()) cut = std::max(cut, floor->second);
    fate.cuts[block] = cut;
  }
  return fate;
}

std::string CrashReplay::describe(const std::string& name, const Node& node,
                                  const Fate& fate) const {
  const size_t n = node.pending.size();
  // Operations are numbered from 1 in the whole log, not within the file. The range below reads
  // the first pending entry, so the node must have at least one.
  auto opNumber = [&](size_t k) { return std::to_string(node.pending[k] + 1); };
  const std::string range =
      n == 1 ? "op " + opNumber(0) : "ops " + opNumber(0) + ".." + opNumber(n - 1);
  switch (fate.kind) {
    case Fate::Kind::kDropped:
      return name + ": pending " + range + " all lost";
    case Fate::Kind::kAll:
      return name + ": pending " + range + " all kept";
    case Fate::Kind::kPrefix:
      return name + ": of pending " + range + " the first " + std::to_string(fate.kept) + " kept";
    case Fate::Kind::kTorn: {
      std::string sectors;
      for (size_t s = 0; s < fate.stored.size(); ++s) {
        if (!fate.stored[s]) continue;
        sectors += (sectors.empty() ? "" : ",") + std::to_string(s);
      }
      return name + ": of pending " + range + " the first " + std::to_string(fate.kept) +
             " kept, then op " + opNumber(fate.kept) + " torn (sectors " + sectors + " of " +
             std::to_string(fate.stored.size()) + " stored)";
    }
    case Fate::Kind::kBlocks: {
      // A cut counts the changes held, so the last one held is at cut - 1; "-" stands for the
      // durable bytes.
      auto moment = [&](size_t cut) {
        return cut == 0   ? std::string("-")
               : cut == n ? std::string("all")
                          : "op " + opNumber(cut - 1);
      };
      std::string text = name + ": pending " + range + " reordered in " +
                         std::to_string(fate.blockSize) + "-byte blocks, each as of [";
      size_t shown = 0;
      for (const auto& [block, cut] : fate.cuts) {
        if (shown++ == 16) {
          text += " ...";
          break;
        }
        text += (shown > 1 ? " " : "") + std::to_string(block) + ":" + moment(cut);
      }
      return text + "], the length as of " + moment(fate.lengthCut);
    }
  }
  return name;
}

CrashState CrashReplay::assemble(const std::map<std::string, Fate>& fates,
                                 const std::vector<bool>& namesKept) const {
  CrashState state;
  state.powerCut = true;
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  // A pending name that is not kept takes its whole file with it, even if the contents were
  // synced. The flags in namesKept run parallel to pendingNames_ and must be as many.
  for (const auto& [name, id] : names_) {
    const auto pending = std::find(pendingNames_.begin(), pendingNames_.end(), name);
    if (pending != pendingNames_.end() &&
        !namesKept[static_cast<size_t>(pending - pendingNames_.begin())]) {
      add("name " + name + " lost");
      continue;
    }
    if (pending != pendingNames_.end()) add("name " + name + " kept");
    const Node& node = *nodes_.at(id);
    const auto fate = fates.find(name);
    if (fate == fates.end() || node.pending.empty()) {
      state.disk.files[name] = {id, node.current};
      continue;
    }
    state.disk.files[name] = {id, contentOf(node, fate->second)};
    add(describe(name, node, fate->second));
  }
  state.variant = "power cut: " + (text.empty() ? std::string("nothing pending") : text);
  return state;
}

std::vector<CrashState> CrashReplay::powerCuts(Rng& rng, int samples) const {
  std::vector<std::string> changing;  // files with pending changes
  for (const auto& [name, id] : names_) {
    if (!nodes_.at(id)->pending.empty()) changing.push_back(name);
  }
  const size_t p = pendingNames_.size();
  std::vector<CrashState> states;
  std::set<DiskState::Hash> seen;
  // States with equal names, ids and bytes are returned once, under the description of the first
  // one found.
  auto keep = [&](CrashState state) {
    if (seen.insert(state.disk.hash()).second) states.push_back(std::move(state));
  };
  const size_t bits = changing.size() + p;
  // Up to 6 independent choices are tried in full, at most 64 states. The low bits of the mask
  // keep a file's changes, the higher ones lose a name: with two changing files and one pending
  // name, mask 5 keeps the first file's changes, drops the second's and loses the name. With
  // nothing pending, the single mask 0 gives the disk as it is.
  const uint64_t combinations = bits <= 6 ? uint64_t{1} << bits : 0;
  for (uint64_t mask = 0; mask < combinations; ++mask) {
    std::map<std::string, Fate> fates;
    for (size_t f = 0; f < changing.size(); ++f) {
      fates[changing[f]].kind = (mask >> f & 1) != 0 ? Fate::Kind::kAll : Fate::Kind::kDropped;
    }
    std::vector<bool> names(p);
    for (size_t k = 0; k < p; ++k) names[k] = (mask >> (changing.size() + k) & 1) == 0;
    keep(assemble(fates, names));
  }
  if (combinations == 0) {
    // Too many choices to list them all, so only the four uniform cases are certain: bit 0 keeps
    // all contents, bit 1 loses all names.
    for (int uniform = 0; uniform < 4; ++uniform) {
      std::map<std::string, Fate> fates;
      for (const std::string& name : changing)
        fates[name].kind = (uniform & 1) != 0 ? Fate::Kind::kAll : Fate::Kind::kDropped;
      keep(assemble(fates, std::vector<bool>(p, (uniform & 2) == 0)));
    }
  }
  // Random fates come on top of the fixed cases and may repeat them, so fewer states than samples
  // can be added.
  for (int s = 0; s < samples && bits > 0; ++s) {
    std::map<std::string, Fate> fates;
    for (const std::string& name : changing)
      fates[name] = drawFate(*nodes_.at(names_.at(name)), rng);
    std::vector<bool> names(p);
    for (size_t k = 0; k < p; ++k) names[k] = rng.percent(50);
    keep(assemble(fates, names));
  }
  return states;
}

// Lists what the file can hold if its changes reach the disk in order, with at most the last one
// torn. Reordered blocks are left out. An unknown name throws std::out_of_range.
std::vector<std::vector<uint8_t>> CrashReplay::inOrderContents(const std::string& name) const {
  const Node& node = *nodes_.at(names_.at(name));
  std::vector<std::vector<uint8_t>> contents;
  auto add = [&](std::vector<uint8_t> bytes) {
    if (std::find(contents.begin(), contents.end(), bytes) == contents.end())
      contents.push_back(std::move(bytes));
  };
  Fate fate;
  fate.kind = Fate::Kind::kPrefix;
  for (size_t k = 0; k <= node.pending.size(); ++k) {
    fate.kind = Fate::Kind::kPrefix;
    fate.kept = k;
    add(contentOf(node, fate));
    if (k == node.pending.size()) break;
    const DiskOp& op = log_[node.pending[k]];
    if (op.kind != DiskOp::Kind::kWrite || op.bytes.empty()) continue;
    const int64_t sectors = (op.position + static_cast<int64_t>(op.bytes.size()) - 1) / kSector -
                            op.position / kSector + 1;
    // The subsets double with each sector; 12 already give 4094. A longer write contributes only
    // the contents before and after it.
    if (sectors < 2 || sectors > 12) continue;
    fate.kind = Fate::Kind::kTorn;
    // Leaves out the empty and the full set, which are the prefixes without and with this write:
    // for 3 sectors the masks run from 1 to 6.
    for (uint32_t mask = 1; mask + 1 < (uint32_t{1} << sectors); ++mask) {
      fate.stored.assign(static_cast<size_t>(sectors), false);
      for (size_t s = 0; s < fate.stored.size(); ++s) fate.stored[s] = (mask >> s & 1) != 0;
      add(contentOf(node, fate));
    }
  }
  return contents;
}

}  // namespace orv::test
