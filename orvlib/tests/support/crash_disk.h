#pragma once

// A disk that keeps only what was flushed, in the line of ALICE and CrashMonkey: a session
// runs against it through the seam (platform::FileSystem) while it records every operation
// that changes a file or makes changes durable; a replay of the record then gives, for any
// prefix of it, the states a crash there can leave: a killed process (everything written is
// there) or a power cut (each file keeps what it held at its last sync, plus whatever part
// of its later writes the disk happened to store; a name made and not flushed may be gone).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orv::test {

// Seeded and the same on every platform (the standard distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Streams for (seed, salt) pairs that share nothing, nearby seeds included (a bare seed
  // would only shift the stream of the next one).
  Rng(uint64_t seed, uint64_t salt) : state_(mix(seed ^ mix(salt + 0x632BE59BD9B4E019u))) {}
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15u); }
  // 0 .. n - 1 (0 when n is 0).
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  size_t index(size_t n) { return static_cast<size_t>(below(n)); }  // into n things
  int32_t between(int32_t low, int32_t high) {                      // inclusive
    return low + static_cast<int32_t>(below(static_cast<uint64_t>(high - low) + 1));
  }
  bool percent(int chance) { return below(100) < static_cast<uint64_t>(chance); }

 private:
  uint64_t state_;
};

// ---- States of the disk ----

struct DiskFile {
  uint64_t id = 0;  // the file's number on the volume: what identity() reports
  std::vector<uint8_t> bytes;
  bool operator==(const DiskFile&) const = default;
};

// Every file by name. Copies keep the identities, so a state opened again is the same files.
struct DiskState {
  std::map<std::string, DiskFile> files;
  bool operator==(const DiskState&) const = default;
  const DiskFile* find(const std::string& name) const {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : &found->second;
  }
  // Of names, identities and bytes; two states with one hash are taken to be the same.
  struct Hash {
    uint64_t a = 0, b = 0;
    bool operator==(const Hash&) const = default;
    bool operator<(const Hash& o) const { return a != o.a ? a < o.a : b < o.b; }
  };
  Hash hash() const;
};

// ---- What a session did ----

struct DiskOp {
  enum class Kind {
    kCreate,      // a name made (and the new file opened)
    kOpen,        // an existing file opened
    kWrite,       // `bytes` at `position`
    kTruncate,    // the length set to `position`
    kReserve,     // room held up to `position`; the content is unchanged
    kSync,        // the file made durable
    kSyncFolder,  // the names of the path's folder made durable
    kRemove,      // the name removed, durably (the platform flushes the folder)
  };
  Kind kind = Kind::kOpen;
  std::string path;
  uint64_t id = 0;                                          // the file (0 for the folder)
  platform::File::Mode mode = platform::File::Mode::kRead;  // of an open or create
  int64_t position = 0;
  std::vector<uint8_t> bytes;

  bool changesFiles() const {
    return kind == Kind::kCreate || kind == Kind::kWrite || kind == Kind::kTruncate ||
           kind == Kind::kReserve || kind == Kind::kRemove;
  }
  std::string describe() const;  // "write c.orv-journal 2400+44"
};

// ---- The disk a session runs on ----

namespace crash_disk_detail {
struct Live;
}

class CrashDisk {
 public:
  static constexpr uint64_t kVolume = 0xC4A5D15C;

  // Starts with `start`, all of it durable.
  explicit CrashDisk(const DiskState& start = {});
  ~CrashDisk();
  CrashDisk(const CrashDisk&) = delete;
  CrashDisk& operator=(const CrashDisk&) = delete;

  // Files opened exclusively, as on the memory disk: a second open of an open file fails,
  // and so does removing one. A file opened for reading cannot be written, cut or grown.
  std::shared_ptr<platform::FileSystem> fileSystem() const;

  const DiskState& start() const { return start_; }
  const std::vector<DiskOp>& log() const;
  DiskState now() const;  // everything done so far
  // The process ends here: every later call through the seam that would change or flush
  // anything fails, and nothing more is recorded. Files still open can then be let go.
  void halt();

 private:
  DiskState start_;
  std::shared_ptr<crash_disk_detail::Live> live_;
};

// ---- The states a crash leaves ----

struct CrashState {
  DiskState disk;
  bool powerCut = false;
  std::string variant;  // what of the pending changes it kept, for messages
};

// Replays a record over the state it started from, one operation at a time, and gives the
// states a crash after the operations replayed so far can leave.
//
// A file's durable content is what it held at its last sync; writes and truncations since
// are pending. A power cut leaves each file, independently:
//   - its pending changes dropped, or all kept, or an in-order prefix of them kept;
//   - a prefix kept and the next write torn: some of its 512-byte sectors stored, others not
//     (stored past the old end, the length reaches the last sector stored);
//   - reordered: each 4 KiB block (or each 512-byte sector) as it was at a moment of its own
//     (its durable content, or after one of the pending writes to it, or its latest), and the
//     length as it was after some prefix. A truncation reaches the disk with the length:
//     until then the bytes it cut stay, after it they never come back.
// A name made and not flushed by a sync of its folder (or a removal there, which flushes the
// folder) is there or not; a removal is durable once it returns.
class CrashReplay {
 public:
  CrashReplay(const DiskState& start, const std::vector<DiskOp>& log);
  ~CrashReplay();
  CrashReplay(const CrashReplay&) = delete;
  CrashReplay& operator=(const CrashReplay&) = delete;

  size_t applied() const { return applied_; }
  size_t size() const { return log_.size(); }
  void apply();  // the next operation

  // The process killed: every operation so far kept.
  CrashState killed() const;
  // Power cuts. Always every combination of each file with pending changes dropped or all
  // kept and each unflushed name there or not (the extremes; at most 2^6); then `samples`
  // drawn with `rng` from the others. States equal to one given before are left out.
  std::vector<CrashState> powerCuts(Rng& rng, int samples) const;

  // For the disk's own tests: the contents a power cut can leave in one file through the
  // in-order variants, each once: dropped, every prefix, every prefix with the next write
  // torn in every pattern of its sectors (a write over at most 12 sectors).
  std::vector<std::vector<uint8_t>> inOrderContents(const std::string& name) const;
  bool namePending(const std::string& name) const;

 private:
  struct Node;
  struct Fate;
  std::vector<uint8_t> contentOf(const Node& node, const Fate& fate) const;
  std::string describe(const std::string& name, const Node& node, const Fate& fate) const;
  Fate drawFate(const Node& node, Rng& rng) const;
  CrashState assemble(const std::map<std::string, Fate>& fates,
                      const std::vector<bool>& namesKept) const;

  const std::vector<DiskOp>& log_;
  size_t applied_ = 0;
  std::map<uint64_t, std::unique_ptr<Node>> nodes_;
  std::map<std::string, uint64_t> names_;  // as they are now
  std::vector<std::string> pendingNames_;  // made since their folder was last flushed
};

}  // namespace orv::test
