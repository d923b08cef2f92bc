// Crashes simulated on a disk that keeps only what was flushed (support/crash_disk.h), in the
// line of ALICE, CrashMonkey and SQLite's test6.c. A session of calls on a container runs
// once while the disk records every operation; then at every operation boundary, for the
// process killed there and for a sample of the states a power cut there can leave, the
// container is opened again ("r", then "rw", each on its own copy of the state) and read back
// whole, and what it holds is checked against a model of the calls:
//   - killed: the state after exactly the calls that returned, or after the call under way
//     too. A header block change lives in memory until the next call that reaches the file
//     journals it, so one not yet followed by such a call may be missing.
//   - power cut: the state after some prefix of the calls, no shorter than the last create,
//     close, delete or keep that returned, no longer than the calls begun.
//   - never a subfile with the content or the tValue of another, never a read that fails; an
//     open fails only where no container need exist yet (before the first create returned).
//   - the "r" open shows what the "rw" open shows and leaves every file as it was, creating
//     none; an open that fails leaves the files as they were (but for a journal cut short
//     before it was sealed, which an "rw" open may remove).
// For a sample of the crash states that leave a journal, the recovering "rw" open is itself
// recorded and crashed at each of its operation boundaries, and once more from one of those
// states: every such state must open to what the uninterrupted recovery gave.
//
// Random sessions are seeded and deterministic. Each failure kind is reported once per test
// with the shortest session that showed it, the seed to rerun it alone, the calls, the crash
// point and what the crash kept, what was allowed and what was found.
//
//   ORVLIB_CRASH_SEQUENCES  sessions per layout (default: the build's CRASH_SIM_SEQUENCES,
//                           fewer under Wine); thousands for a long run
//   ORVLIB_CRASH_SEED       the first session's seed (default 1); session i has seed + i
//   ORVLIB_CRASH_SAMPLES    power-cut states drawn per crash point beyond the extremes
//                           (default 4)
//   ORVLIB_CRASH_RECOVERIES crash states per session whose recovery is crashed (default 1)
// A failure names its seed: ORVLIB_CRASH_SEED=<seed> ORVLIB_CRASH_SEQUENCES=1 with a
// --gtest_filter for the layout runs that session alone.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_block.h"
#include "data/data_directory.h"
#include "data/typed_access.h"
#include "engine/orv_file.h"
#include "io/wide_string.h"
#include "support/crash_disk.h"
#include "support/crash_scenarios.h"

namespace {

using crash::ContainerState;
using crash::Op;
using crash::Step;
using crash::SubfileState;
using orv::WideString;
using orv::platform::File;
using orv::test::CrashDisk;
using orv::test::CrashReplay;
using orv::test::CrashState;
using orv::test::DiskOp;
using orv::test::DiskState;
using orv::test::Rng;

constexpr const char* kName = "c.orv";
const std::string kJournal = std::string(kName) + "-journal";

#ifndef CRASH_SIM_SEQUENCES
#define CRASH_SIM_SEQUENCES 100
#endif

int64_t fromEnvironment(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 10);
}

struct Settings {
  int sequences = CRASH_SIM_SEQUENCES;
  uint64_t seed = 1;
  int samples = 4;
  int recoveries = 1;
};

Settings settings() {
  Settings s;
  s.sequences = static_cast<int>(
      std::max<int64_t>(1, fromEnvironment("ORVLIB_CRASH_SEQUENCES", s.sequences)));
  s.seed = static_cast<uint64_t>(fromEnvironment("ORVLIB_CRASH_SEED", 1));
  s.samples =
      static_cast<int>(std::max<int64_t>(0, fromEnvironment("ORVLIB_CRASH_SAMPLES", s.samples)));
  s.recoveries = static_cast<int>(
      std::max<int64_t>(0, fromEnvironment("ORVLIB_CRASH_RECOVERIES", s.recoveries)));
  return s;
}

std::string messageOf(const orv::OrvException& e) {
  return e.message() != nullptr ? e.message() : "(no message)";
}

std::string narrow(const WideString& text) {
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i) out += static_cast<char>(text.charAt(i) & 0xFF);
  return out;
}

// ---- Calls, their keys and the model ----

// A record's key: appended or rewritten, over a serial number unique in the session. A
// rewrite's serial keeps the label's length (crash::label follows the serial modulo 29), so
// that the record keeps its size. The tValue follows the key too, so that a subfile read
// back with the tValue of another shows it.
int32_t keySerial(int32_t key) { return key & ((1 << crash::kGenerationShift) - 1); }
int32_t keyGeneration(int32_t key) { return key >> crash::kGenerationShift; }
double tValueOfKey(int32_t key) {
  return (keyGeneration(key) == crash::kRewritten ? 1000.25 : 1000.0) + keySerial(key);
}

std::string keyText(int32_t key) {
  switch (key) {
    case crash::kForeignContent:
      return "foreign";
    case crash::kUnreadable:
      return "unreadable";
    case crash::kTValueDisagrees:
      return "getTValue!=read";
    default:
      break;
  }
  const int32_t generation = keyGeneration(key);
  const char* letter = generation == crash::kAppended    ? "a"
                       : generation == crash::kRewritten ? "r"
                                                         : "p";
  return letter + std::to_string(keySerial(key));
}

std::string subfileText(const SubfileState& s) {
  std::string text = keyText(s.key);
  if (s.key < 0 || s.tValue != tValueOfKey(s.key)) {
    std::ostringstream t;
    t << "@" << s.tValue;
    text += t.str();
  }
  return text;
}

// Whether b follows a in a run written by consecutive calls of one kind: "a3..a7".
bool follows(const SubfileState& a, const SubfileState& b) {
  return a.key >= 0 && b.key == a.key + 1 && a.tValue == tValueOfKey(a.key) &&
         b.tValue == tValueOfKey(b.key);
}

std::string stateText(const ContainerState& state) {
  if (!state.exists) return "no container";
  std::string text = "[";
  const auto& subfiles = state.subfiles;
  for (size_t i = 0; i < subfiles.size(); ++i) {
    size_t last = i;
    while (last + 1 < subfiles.size() && follows(subfiles[last], subfiles[last + 1])) ++last;
    text += (i > 0 ? " " : "") + subfileText(subfiles[i]);
    if (last >= i + 2) {
      text += ".." + subfileText(subfiles[last]);
      i = last;
    }
  }
  text += "]";
  const auto setting = static_cast<int32_t>(std::lround(state.gain / 1.5));
  if (state.gain == 0.0 && state.note.empty()) {
    text += " h-";
  } else if (state.gain == crash::gainOf(setting) && state.note == crash::noteOf(setting)) {
    text += " h" + std::to_string(setting);
  } else {
    std::ostringstream h;
    h << " gain " << state.gain << " note '" << state.note.substr(0, 12)
      << (state.note.size() > 12 ? "...'" : "'");
    text += h.str();
  }
  return text;
}

std::string callText(const Step& step) {
  switch (step.op) {
    case Op::kCreate:
      return "create";
    case Op::kOpen:
      return "open rw";
    case Op::kHeader:
      return "header h" + std::to_string(step.first);
    case Op::kAppend:
      return "append " + keyText(step.key);
    case Op::kRewrite:
      return "rewrite " + std::to_string(step.first) + "=" + keyText(step.key);
    case Op::kDelete:
      return "delete " + std::to_string(step.first) + ".." + std::to_string(step.last);
    case Op::kKeep:
      return "keep " + std::to_string(step.first) + ".." + std::to_string(step.last);
    case Op::kClose:
      return "close";
  }
  return "?";
}

// Builds a list of calls, keeping the model's subfiles so that ranges are valid and rewrites
// keep record sizes.
class Calls {
 public:
  std::vector<Step> steps;
  bool open = false;
  bool exists = false;
  int32_t count() const { return static_cast<int32_t>(serials_.size()); }

  Calls& create() {
    steps.push_back({Op::kCreate});
    serials_.clear();
    open = exists = true;
    return *this;
  }
  Calls& reopen() {
    steps.push_back({Op::kOpen});
    open = true;
    return *this;
  }
  Calls& close() {
    steps.push_back({Op::kClose});
    open = false;
    return *this;
  }
  Calls& header(int32_t setting) {
    steps.push_back({Op::kHeader, setting});
    return *this;
  }
  Calls& append(int32_t n = 1) {
    for (int32_t k = 0; k < n; ++k) {
      const int32_t serial = fresh(next_);
      const int32_t key = crash::makeKey(crash::kAppended, serial);
      steps.push_back({Op::kAppend, count(), count(), tValueOfKey(key), key});
      serials_.push_back(serial);
    }
    return *this;
  }
  Calls& rewrite(int32_t index) {
    const int32_t serial = fresh(serials_.at(static_cast<size_t>(index)), 29);
    const int32_t key = crash::makeKey(crash::kRewritten, serial);
    steps.push_back({Op::kRewrite, index, index, tValueOfKey(key), key});
    serials_[static_cast<size_t>(index)] = serial;
    return *this;
  }
  Calls& remove(int32_t first, int32_t last) {
    steps.push_back({Op::kDelete, first, last});
    serials_.erase(serials_.begin() + first, serials_.begin() + last + 1);
    return *this;
  }
  Calls& keep(int32_t first, int32_t last) {
    steps.push_back({Op::kKeep, first, last});
    serials_ = std::vector<int32_t>(serials_.begin() + first, serials_.begin() + last + 1);
    return *this;
  }

 private:
  // The smallest unused serial from `from` on, in steps of `step`.
  int32_t fresh(int32_t from, int32_t step = 1) {
    int32_t serial = from;
    while (used_.count(serial) != 0) serial += step;
    used_.insert(serial);
    if (step == 1) next_ = serial + 1;
    return serial;
  }
  std::vector<int32_t> serials_;
  std::set<int32_t> used_;
  int32_t next_ = 0;
};

// A random session: 5 to 40 calls, mostly appends, with rewrites, removals, header block
// changes, closes and reopens.
std::vector<Step> randomCalls(Rng& rng) {
  Calls calls;
  const auto length = static_cast<size_t>(rng.between(5, 40));
  while (calls.steps.size() < length) {
    if (!calls.open) {
      if (calls.exists && rng.percent(85)) {
        calls.reopen();
      } else {
        calls.create();
      }
      continue;
    }
    const int32_t n = calls.count();
    const uint64_t roll = rng.below(80);
    if (roll < 40 || n == 0) {
      calls.append();
    } else if (roll < 50) {
      calls.rewrite(rng.between(0, n - 1));
    } else if (roll < 57) {
      const int32_t first = rng.between(0, n - 1);
      const int32_t span = rng.percent(70) ? rng.between(0, 2) : rng.between(0, n - 1);
      calls.remove(first, std::min(n - 1, first + span));
    } else if (roll < 62) {
      const int32_t first = rng.between(0, n - 1);
      calls.keep(first, rng.between(first, n - 1));
    } else if (roll < 72) {
      calls.header(rng.between(1, 12));
    } else {
      calls.close();
    }
  }
  return calls.steps;
}

// ---- Running calls on a container ----

orv::DataBlock& header(orv::OrvFile& file) { return file.getHeaderDataBlock(); }
int32_t itemIndex(const orv::DataBlock& block, const char* name) {
  return block.getDirectory().getParamIndex(WideString::fromCString(name));
}

// One call; an OrvException is its failure.
void perform(std::unique_ptr<orv::OrvFile>& file,
             const std::shared_ptr<orv::platform::FileSystem>& files, const crash::Layout& layout,
             const Step& step) {
  switch (step.op) {
    case Op::kCreate: {
      file = std::make_unique<orv::OrvFile>(files);
      // A failed create leaves the directories with the caller; a created container owns them.
      std::unique_ptr<orv::DataDirectory> headerItems(
          reinterpret_cast<orv::DataDirectory*>(crash::headerDirectory()));
      std::unique_ptr<orv::DataDirectory> subfileItems(
          reinterpret_cast<orv::DataDirectory*>(crash::subfileDirectory(layout)));
      try {
        file->create(kName, WideString::fromCString(crash::kDataOrigin),
                     WideString::fromCString(crash::kApplication),
                     WideString::fromCString(crash::kDescription), headerItems.get(),
                     subfileItems.get(), 16, layout.flags);
      } catch (...) {
        file.reset();
        throw;
      }
      (void)headerItems.release();
      (void)subfileItems.release();
      return;
    }
    case Op::kOpen:
      file = std::make_unique<orv::OrvFile>(files);
      try {
        file->open(kName, "rw");
      } catch (...) {
        file.reset();
        throw;
      }
      return;
    case Op::kHeader: {
      orv::DataBlock& block = header(*file);
      const double gain = crash::gainOf(step.first);
      orv::writeParam(block, itemIndex(block, "Gain"), 0, &gain, 1);
      orv::writeAsciiString(block, itemIndex(block, "Note"),
                            WideString::fromCString(crash::noteOf(step.first).c_str()));
      return;
    }
    case Op::kAppend:
    case Op::kRewrite: {
      orv::DataBlock& block = file->getSubfileDataBlock();
      if (layout.variable) {
        orv::writeAsciiString(block, itemIndex(block, "Label"),
                              WideString::fromCString(crash::label(step.key).c_str()));
      }
      float values[crash::kPoints];
      for (int k = 0; k < crash::kPoints; ++k) values[k] = crash::spectrumValue(step.key, k);
      orv::writeParam(block, itemIndex(block, "Spectrum"), 0, values, crash::kPoints);
      file->writeSubfile(step.op == Op::kAppend ? file->nbrSubfiles() : step.first, step.tValue);
      return;
    }
    case Op::kDelete:
      file->deleteSubfiles(step.first, step.last);
      return;
    case Op::kKeep:
      file->keepSubfiles(step.first, step.last);
      return;
    case Op::kClose:
      file->close();
      file.reset();
      return;
  }
}

// ---- Reading a container back ----

struct Observation {
  bool opened = false;
  std::string error;  // why the open failed
  std::string fault;  // what no call writes that is not the writer's
  ContainerState state;
  bool sameAs(const Observation& o) const {
    return opened == o.opened && fault == o.fault && state == o.state;
  }
};

std::string observationText(const Observation& seen) {
  if (!seen.opened) return "the open failed (" + seen.error + ")";
  return stateText(seen.state) + (seen.fault.empty() ? "" : ", not the writer's:" + seen.fault);
}

struct Items {
  int32_t spectrum = -1, label = -1;
};

SubfileState readBack(orv::OrvFile& file, int32_t index, const Items& items) {
  double tValue = 0.0;
  try {
    tValue = file.readSubfile(index);
  } catch (const orv::OrvException&) {
    return {0.0, crash::kUnreadable};
  }
  try {
    if (file.getTValue(index) != tValue) return {tValue, crash::kTValueDisagrees};
  } catch (const orv::OrvException&) {
    return {tValue, crash::kTValueDisagrees};
  }
  try {
    orv::DataBlock& block = file.getSubfileDataBlock();
    float values[crash::kPoints];
    orv::readParam(block, items.spectrum, 0, values, crash::kPoints);
    if (!(values[0] >= 0.0f && values[0] < 16777216.0f)) return {tValue, crash::kForeignContent};
    const auto key = static_cast<int32_t>(values[0]);
    for (int k = 0; k < crash::kPoints; ++k) {
      if (values[k] != crash::spectrumValue(key, k)) return {tValue, crash::kForeignContent};
    }
    if (items.label >= 0 && narrow(orv::readAsciiString(block, items.label)) != crash::label(key))
      return {tValue, crash::kForeignContent};
    return {tValue, key};
  } catch (const orv::OrvException&) {
    return {tValue, crash::kForeignContent};
  }
}

void readAll(orv::OrvFile& file, const crash::Layout& layout, Observation& seen) {
  ContainerState& state = seen.state;
  state.exists = true;
  try {
    if (file.flags() != layout.flags) seen.fault += " flags " + std::to_string(file.flags());
    if (narrow(file.dataOrigin()) != crash::kDataOrigin ||
        narrow(file.application()) != crash::kApplication ||
        narrow(file.fileDescription()) != crash::kDescription) {
      seen.fault += " header texts";
    }
    orv::DataBlock& block = header(file);
    const int32_t gain = itemIndex(block, "Gain");
    const int32_t note = itemIndex(block, "Note");
    if (gain < 0 || note < 0) {
      seen.fault += " header items";
    } else {
      orv::readParam(block, gain, 0, &state.gain, 1);
      state.note = narrow(orv::readAsciiString(block, note));
    }
    const int32_t count = file.nbrSubfiles();
    if (count <= 0) return;
    orv::DataBlock& subfiles = file.getSubfileDataBlock();
    const Items items{itemIndex(subfiles, "Spectrum"),
                      layout.variable ? itemIndex(subfiles, "Label") : -1};
    if (items.spectrum < 0 || (layout.variable && items.label < 0)) {
      seen.fault += " subfile items";
      return;
    }
    for (int32_t i = 0; i < count; ++i) state.subfiles.push_back(readBack(file, i, items));
  } catch (const orv::OrvException& e) {
    seen.fault += " reading: " + messageOf(e);
  }
}

// Both opens of one crash state, each on a copy of it.
struct Inspection {
  Observation r, rw;
  std::string rChanged;       // what the "r" open (with its reading and close) changed
  std::string failedChanged;  // what an open that failed changed
};

// A journal an open for writing may remove although it fails: one cut short before anything
// of the container changed (shorter than its header, its header's checksum wrong, or no
// complete SEALED entry), which no open applies.
bool journalCutShort(const std::vector<uint8_t>& j) {
  constexpr size_t kHeader = 48;
  auto u32 = [&](size_t at) {
    return uint32_t{j[at]} | uint32_t{j[at + 1]} << 8 | uint32_t{j[at + 2]} << 16 |
           uint32_t{j[at + 3]} << 24;
  };
  auto u64 = [&](size_t at) { return uint64_t{u32(at)} | uint64_t{u32(at + 4)} << 32; };
  auto adler = [&](size_t at, size_t n) {
    return uint64_t{adler32(1, j.data() + at, static_cast<uInt>(n))};
  };
  if (j.size() < kHeader) return true;
  if (std::memcmp(j.data(), "ORVJRNL2", 8) != 0) return false;  // no journal of orvlib's
  if (u64(40) != adler(0, 40)) return true;
  for (size_t at = kHeader; at + 16 <= j.size();) {
    const size_t length = u32(at + 4);
    if (length > j.size() - at - 16 || u64(at + 8 + length) != adler(at, 8 + length)) break;
    if (u32(at) == 3) return false;
    at += 16 + length;
  }
  return true;
}

// What a session on `disk` changed of `before`, or empty. A failing open for writing may
// remove a journal cut short.
std::string changesTo(const CrashDisk& disk, const DiskState& before, bool failedWriter) {
  const orv::test::DiskFile* journal = before.find(kJournal);
  const bool mayRemove = failedWriter && journal != nullptr && journalCutShort(journal->bytes);
  for (const DiskOp& op : disk.log()) {
    if (op.changesFiles() &&
        !(mayRemove && op.kind == DiskOp::Kind::kRemove && op.path == kJournal))
      return op.describe();
  }
  DiskState expected = before;
  DiskState after = disk.now();
  if (mayRemove && after.find(kJournal) == nullptr) expected.files.erase(kJournal);
  if (after == expected) return {};
  for (const auto& [name, file] : after.files) {
    const orv::test::DiskFile* was = expected.find(name);
    if (was == nullptr) return name + " made";
    if (!(*was == file)) return name + " changed";
  }
  return "a file removed";
}

Inspection inspect(const DiskState& state, const crash::Layout& layout) {
  Inspection result;
  {
    CrashDisk disk(state);
    {
      orv::OrvFile file(disk.fileSystem());
      try {
        file.open(kName, "r");
        result.r.opened = true;
      } catch (const orv::OrvException& e) {
        result.r.error = messageOf(e);
      }
      if (result.r.opened) {
        readAll(file, layout, result.r);
        try {
          file.close();
        } catch (const orv::OrvException& e) {
          result.r.fault += " closing: " + messageOf(e);
        }
      }
    }
    result.rChanged = changesTo(disk, state, false);
  }
  {
    CrashDisk disk(state);
    orv::OrvFile file(disk.fileSystem());
    try {
      file.open(kName, "rw");
      result.rw.opened = true;
    } catch (const orv::OrvException& e) {
      result.rw.error = messageOf(e);
    }
    if (result.rw.opened) {
      readAll(file, layout, result.rw);
    } else {
      result.failedChanged = changesTo(disk, state, true);
    }
    disk.halt();  // nothing of a close is wanted: the state found is read
  }
  return result;
}

// ---- A recorded session ----

struct Span {
  size_t begin = 0, end = 0;  // its operations in the log
};

struct Session {
  std::string title;  // how a failure names it: seed or case, and layout
  const crash::Layout* layout = nullptr;
  std::vector<Step> calls;
  std::vector<ContainerState> prefixes;  // the model after 0 .. n calls
  std::vector<DiskOp> log;
  std::vector<Span> spans;  // per call that ran; the last one failed when `failure` is set
  std::string failure;
};

using Files = std::shared_ptr<orv::platform::FileSystem>;

// Runs the calls on a fresh crash disk, seen by the library through `wrap` (for the checks'
// own tests, which give it faults).
Session record(std::string title, const crash::Layout& layout, std::vector<Step> calls,
               const std::function<Files(Files)>& wrap = {}) {
  Session s;
  s.title = std::move(title);
  s.layout = &layout;
  s.calls = std::move(calls);
  s.prefixes.push_back({});
  for (const Step& step : s.calls) {
    ContainerState next = s.prefixes.back();
    crash::apply(next, step);
    s.prefixes.push_back(std::move(next));
  }
  CrashDisk disk;
  const Files files = wrap ? wrap(disk.fileSystem()) : disk.fileSystem();
  std::unique_ptr<orv::OrvFile> file;
  for (size_t c = 0; c < s.calls.size(); ++c) {
    Span span{disk.log().size(), 0};
    try {
      perform(file, files, layout, s.calls[c]);
    } catch (const orv::OrvException& e) {
      s.failure = "call " + std::to_string(c + 1) + " (" + callText(s.calls[c]) +
                  ") failed on a healthy disk: " + messageOf(e);
    }
    span.end = disk.log().size();
    s.spans.push_back(span);
    if (!s.failure.empty()) break;
  }
  // The process ends with the session: whatever is open is abandoned, not closed.
  disk.halt();
  file.reset();
  s.log = disk.log();
  return s;
}

// What a crash after `k` operations allows.
struct Window {
  size_t returned = 0;          // calls that returned
  bool underWay = false;        // call `returned` + 1 had begun
  std::vector<size_t> allowed;  // prefix lengths
  bool absentAllowed = false;
};

bool durableCall(Op op) {
  return op == Op::kCreate || op == Op::kClose || op == Op::kDelete || op == Op::kKeep;
}

Window windowAt(const Session& s, size_t k, bool powerCut) {
  Window w;
  // A call that did all its operations by k counts as returned, unless it failed.
  while (w.returned < s.spans.size() && s.spans[w.returned].end <= k &&
         !(w.returned + 1 == s.spans.size() && !s.failure.empty())) {
    ++w.returned;
  }
  w.underWay = w.returned < s.spans.size();
  const size_t r = w.returned;
  const size_t high = w.underWay ? r + 1 : r;
  std::set<size_t> allowed;
  if (powerCut) {
    size_t low = 0;
    for (size_t c = 0; c < r; ++c) {
      if (durableCall(s.calls[c].op)) low = c + 1;
    }
    for (size_t p = low; p <= high; ++p) allowed.insert(p);
  } else {
    // Header block changes not yet carried to the file by a later call.
    size_t low = r;
    while (low > 0 && s.calls[low - 1].op == Op::kHeader) --low;
    for (size_t p = low; p <= r; ++p) allowed.insert(p);
    allowed.insert(high);
  }
  w.allowed.assign(allowed.begin(), allowed.end());
  // Before the first create returned nothing need be there; a create over a container is
  // whole or not at all like any other call.
  w.absentAllowed = allowed.count(0) != 0;
  return w;
}

// ---- Findings ----

struct Finding {
  std::string kind;
  size_t calls = 0;  // the session's length, to keep the shortest example
  std::string text;
};

// Numbered from 1; appends of consecutive keys in a row as one range.
std::string callsText(const Session& s) {
  std::string text;
  const auto& calls = s.calls;
  for (size_t c = 0; c < calls.size(); ++c) {
    size_t last = c;
    while (calls[c].op == Op::kAppend && last + 1 < calls.size() &&
           calls[last + 1].op == Op::kAppend && calls[last + 1].key == calls[last].key + 1) {
      ++last;
    }
    text += (c > 0 ? ", " : "") + std::to_string(c + 1);
    if (last >= c + 2) {
      text += ".." + std::to_string(last + 1) + " append " + keyText(calls[c].key) + ".." +
              keyText(calls[last].key);
      c = last;
    } else {
      text += " " + callText(calls[c]);
    }
  }
  return text;
}

// The operations from `begin` to `end` (1-based numbers), `|` where the crash came.
std::string opsText(const std::vector<DiskOp>& log, size_t begin, size_t end, size_t crash) {
  if (begin == end) return "none";
  std::string text;
  size_t from = begin, to = end;
  if (to - from > 14) {
    from = std::max(begin, std::min(crash, end) >= 7 ? std::min(crash, end) - 7 : 0);
    to = std::min(end, from + 14);
  }
  if (from > begin) text += "... ";
  for (size_t i = from; i < to; ++i) {
    if (i == crash) text += "| ";
    text += std::to_string(i + 1) + " " + log[i].describe() + (i + 1 < to ? ", " : "");
  }
  if (to == crash) text += " |";
  if (to < end) text += " ...";
  return text;
}

std::string crashPointText(const Session& s, size_t k, const Window& w) {
  std::ostringstream out;
  out << "crash after op " << k << " of " << s.log.size() << ": ";
  if (w.returned == 0) {
    out << "no call returned";
  } else {
    out << "calls 1.." << w.returned << " returned";
  }
  const size_t c = w.underWay ? w.returned : w.returned - 1;
  if (w.underWay) out << ", call " << c + 1 << " (" << callText(s.calls[c]) << ") under way";
  if (c < s.spans.size()) {
    out << "; ops of call " << c + 1 << ": " << opsText(s.log, s.spans[c].begin, s.spans[c].end, k);
  }
  return out.str();
}

std::string allowedText(const Session& s, const Window& w) {
  std::string text;
  size_t shown = 0;
  for (size_t i = 0; i < w.allowed.size(); ++i) {
    const size_t p = w.allowed[i];
    // Consecutive prefixes with one state are shown once.
    size_t last = i;
    while (last + 1 < w.allowed.size() && w.allowed[last + 1] == w.allowed[last] + 1 &&
           s.prefixes[w.allowed[last + 1]] == s.prefixes[p]) {
      ++last;
    }
    if (shown++ == 6) {
      text += " | ...";
      break;
    }
    text += (text.empty() ? "" : " | ") + std::string("after ") + std::to_string(p) +
            (last != i ? ".." + std::to_string(w.allowed[last]) : "") + ": " +
            stateText(s.prefixes[p]);
    i = last;
  }
  const bool shownAbsent = std::any_of(w.allowed.begin(), w.allowed.end(),
                                       [&](size_t p) { return !s.prefixes[p].exists; });
  if (w.absentAllowed && !shownAbsent) text += " | no container";
  return text;
}

// Which kind of wrong a found state is, against the window.
std::optional<std::string> judgeState(const Session& s, const Window& w, const Observation& seen,
                                      bool powerCut, std::string& note) {
  if (!seen.opened) {
    if (w.absentAllowed) return {};
    return std::string("open failed where a container must be");
  }
  if (!seen.fault.empty()) return std::string("fields no call writes are not the writer's");
  for (size_t p : w.allowed) {
    if (s.prefixes[p] == seen.state) return {};
  }
  // The prefix nearest below the window, else the nearest above it.
  std::optional<size_t> below, above;
  for (size_t p = 0; p < s.prefixes.size(); ++p) {
    if (!(s.prefixes[p] == seen.state)) continue;
    if (p < w.allowed.front()) below = p;
    if (p > w.allowed.back() && !above) above = p;
  }
  if (below) {
    note = ", the state after " + std::to_string(*below) + " calls";
    return std::string(powerCut ? "power cut: a durable call lost"
                                : "process killed: a call that returned lost");
  }
  if (above) {
    note = ", the state after " + std::to_string(*above) + " calls";
    return std::string("the state of calls not made yet");
  }
  for (const SubfileState& sub : seen.state.subfiles) {
    if (sub.key == crash::kUnreadable)
      return std::string("a subfile the state counts is unreadable");
  }
  for (const SubfileState& sub : seen.state.subfiles) {
    if (sub.key < 0 || sub.tValue != tValueOfKey(sub.key))
      return std::string("a subfile with the content or tValue of another");
  }
  return std::string("the state of no prefix of the calls");
}

class Findings {
 public:
  void add(Finding finding) {
    auto& [count, best] = byKind_[finding.kind];
    ++count;
    if (count == 1 || finding.calls < best.calls) best = std::move(finding);
  }
  bool empty() const { return byKind_.empty(); }
  // One failure per kind, with the shortest session that showed it.
  void report(const std::string& what, int sessions) const {
    for (const auto& [kind, entry] : byKind_) {
      ADD_FAILURE() << kind << ": " << entry.first << " of " << sessions << " " << what
                    << "; the shortest:\n"
                    << entry.second.text;
    }
  }

 private:
  std::map<std::string, std::pair<int, Finding>> byKind_;
};

// ---- Checking a session at its crash points ----

struct Plan {
  size_t fromOp = 0;         // crash points before this one are not checked
  std::optional<size_t> at;  // only this crash point
  bool killed = true;
  bool powerCuts = true;
  int samples = 4;     // power-cut states drawn per crash point beyond the extremes
  int recoveries = 1;  // journaled crash states whose recovery is crashed in turn
  uint64_t seed = 1;
};

// What a check covered.
struct Counts {
  size_t calls = 0, points = 0, states = 0, distinct = 0, recoveries = 0, recoveryPoints = 0;
  Counts& operator+=(const Counts& o) {
    calls += o.calls;
    points += o.points;
    states += o.states;
    distinct += o.distinct;
    recoveries += o.recoveries;
    recoveryPoints += o.recoveryPoints;
    return *this;
  }
};

class SessionCheck {
 public:
  SessionCheck(const Session& session, const Plan& plan) : s_(session), plan_(plan) {}
  Counts counts() const {
    Counts c = counts_;
    c.distinct = cache_.size();
    return c;
  }

  // The first finding of each kind.
  std::vector<Finding> run() {
    if (!s_.failure.empty()) {
      add("a call failed on a healthy disk", s_.failure);
      return findings_;
    }
    // Journaled crash states whose recovery is crashed in turn, drawn evenly as they come.
    struct Journaled {
      DiskState disk;
      size_t k = 0;
      CrashState state;  // without its disk
    };
    std::vector<Journaled> journaled;
    size_t journaledSeen = 0;
    Rng pick(plan_.seed, 0x5EC0FFEEu);
    CrashReplay replay({}, s_.log);
    for (size_t k = 0; k <= s_.log.size(); ++k) {
      if (k > 0) replay.apply();
      if (k < plan_.fromOp || (plan_.at && k != *plan_.at)) continue;
      ++counts_.points;
      Rng rng(plan_.seed, 0x1000 + k);
      std::vector<CrashState> states;
      if (plan_.killed) states.push_back(replay.killed());
      if (plan_.powerCuts) {
        std::vector<CrashState> cuts = replay.powerCuts(rng, plan_.samples);
        states.insert(states.end(), std::make_move_iterator(cuts.begin()),
                      std::make_move_iterator(cuts.end()));
      }
      counts_.states += states.size();
      for (CrashState& state : states) {
        const Inspection& seen = inspection(state.disk);
        check(k, state, seen);
        if (plan_.recoveries == 0 || !seen.rw.opened || state.disk.find(kJournal) == nullptr)
          continue;
        ++journaledSeen;
        const auto slots = static_cast<size_t>(plan_.recoveries);
        size_t slot = journaled.size();
        if (slot >= slots) {
          slot = pick.index(journaledSeen);
          if (slot >= slots) continue;
        }
        Journaled chosen{std::move(state.disk), k, {}};
        chosen.state.powerCut = state.powerCut;
        chosen.state.variant = std::move(state.variant);
        if (slot == journaled.size()) {
          journaled.push_back(std::move(chosen));
        } else {
          journaled[slot] = std::move(chosen);
        }
      }
    }
    for (const Journaled& chosen : journaled) {
      recoverCrashed(chosen.disk, inspection(chosen.disk).rw, where(chosen.k, chosen.state), 0,
                     pick);
    }
    return findings_;
  }

 private:
  const Inspection& inspection(const DiskState& disk) {
    const DiskState::Hash hash = disk.hash();
    auto found = cache_.find(hash);
    if (found == cache_.end()) found = cache_.emplace(hash, inspect(disk, *s_.layout)).first;
    return found->second;
  }

  std::string where(size_t k, const CrashState& state) const {
    const Window w = windowAt(s_, k, state.powerCut);
    return s_.title + "\n  calls: " + callsText(s_) + "\n  " + crashPointText(s_, k, w) +
           "\n  disk: " + state.variant;
  }

  void add(const std::string& kind, const std::string& text) {
    if (!kinds_.insert(kind).second) return;
    findings_.push_back({kind, s_.calls.size(), text});
  }

  void check(size_t k, const CrashState& state, const Inspection& seen) {
    const Window w = windowAt(s_, k, state.powerCut);
    auto fail = [&](const std::string& kind, const std::string& detail) {
      if (kinds_.count(kind) != 0) return;  // the texts cost more than the checks
      add(kind, where(k, state) + "\n  allowed: " + allowedText(s_, w) + "\n  " + detail);
    };
    if (!seen.rChanged.empty()) {
      fail("the \"r\" open changed the files",
           "found (\"r\"): " + observationText(seen.r) + "; it did: " + seen.rChanged);
    }
    if (!seen.failedChanged.empty()) {
      fail("an open that failed changed the files",
           "found (\"rw\"): " + observationText(seen.rw) + "; it did: " + seen.failedChanged);
    }
    std::string note;
    if (const auto kind = judgeState(s_, w, seen.rw, state.powerCut, note)) {
      fail(*kind, "found (\"rw\"): " + observationText(seen.rw) + note);
    } else if (!seen.r.sameAs(seen.rw)) {
      fail("the \"r\" and the \"rw\" open show different states",
           "found (\"r\"): " + observationText(seen.r) +
               "\n  found (\"rw\"): " + observationText(seen.rw));
    }
  }

  // Records the recovering "rw" open of `disk` and crashes it at each of its operation
  // boundaries: every state then must open to `expected`. Once more (depth 1) from one of
  // the states it left with the journal still there.
  void recoverCrashed(const DiskState& disk, const Observation& expected, const std::string& origin,
                      int depth, Rng& rng) {
    CrashDisk recorder(disk);
    {
      orv::OrvFile file(recorder.fileSystem());
      try {
        file.open(kName, "rw");
      } catch (const orv::OrvException&) {
      }
      recorder.halt();  // the open alone: its close is no part of the recovery
    }
    const std::vector<DiskOp> log = recorder.log();
    ++counts_.recoveries;
    counts_.recoveryPoints += log.size() + 1;
    const std::string kind = depth == 0
                                 ? "an interrupted recovery gives another state"
                                 : "an interrupted recovery of a recovery gives another state";
    auto at = [&](size_t k, const std::string& variant) {
      return "recovery" + std::string(depth == 0 ? "" : " of that recovery") +
             " crashed after op " + std::to_string(k) + " of " + std::to_string(log.size()) + " (" +
             opsText(log, 0, log.size(), k) + ")\n  disk: " + variant;
    };
    std::optional<std::pair<DiskState, std::string>> again;
    size_t candidates = 0;
    CrashReplay replay(disk, log);
    for (size_t k = 0; k <= log.size(); ++k) {
      if (k > 0) replay.apply();
      std::vector<CrashState> states{replay.killed()};
      std::vector<CrashState> cuts = replay.powerCuts(rng, plan_.samples);
      states.insert(states.end(), std::make_move_iterator(cuts.begin()),
                    std::make_move_iterator(cuts.end()));
      for (CrashState& state : states) {
        const Inspection& seen = inspection(state.disk);
        if ((!seen.rw.sameAs(expected) || !seen.r.sameAs(expected)) && kinds_.count(kind) == 0) {
          add(kind, origin + "\n  " + at(k, state.variant) +
                        "\n  the uninterrupted recovery gave: " + observationText(expected) +
                        "\n  found (\"rw\"): " + observationText(seen.rw) +
                        "\n  found (\"r\"): " + observationText(seen.r));
        }
        if (depth == 0 && k > 0 && k < log.size() && state.disk.find(kJournal) != nullptr &&
            rng.index(++candidates) == 0) {
          again.emplace(std::move(state.disk), origin + "\n  " + at(k, state.variant));
        }
      }
    }
    if (again) recoverCrashed(again->first, expected, again->second, 1, rng);
  }

  const Session& s_;
  Plan plan_;
  std::map<DiskState::Hash, Inspection> cache_;
  std::set<std::string> kinds_;
  std::vector<Finding> findings_;
  Counts counts_;
};

// ---- The disk itself ----

std::vector<uint8_t> filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

struct Recorded {
  CrashDisk disk;
  std::shared_ptr<orv::platform::FileSystem> files = disk.fileSystem();
};

void replayAll(CrashReplay& replay) {
  while (replay.applied() < replay.size()) replay.apply();
}

TEST(CrashDisk, WritesAfterTheLastSyncGiveTheDroppedPrefixAndTornContents) {
  Recorded r;
  {
    auto file = r.files->open("f", File::Mode::kCreate);
    const auto a = filled(1024, 'a');
    file->write(0, a.data(), 1024);
    file->sync();
    r.files->syncFolder("f");
    const auto b = filled(600, 'b');  // bytes 256..855: sectors 0 and 1
    file->write(256, b.data(), 600);
    const auto c = filled(100, 'c');  // bytes 1024..1123: one sector, past the end
    file->write(1024, c.data(), 100);
  }
  CrashReplay replay(r.disk.start(), r.disk.log());
  replayAll(replay);

  auto with = [](std::vector<uint8_t> bytes, size_t from, size_t to, uint8_t v) {
    if (bytes.size() < to) bytes.resize(to, 0);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to), v);
    return bytes;
  };
  const auto durable = filled(1024, 'a');
  const auto afterB = with(durable, 256, 856, 'b');
  const auto afterC = with(afterB, 1024, 1124, 'c');
  const std::vector<std::vector<uint8_t>> expected{
      durable,                       // dropped
      with(durable, 256, 512, 'b'),  // B torn: its first sector stored
      with(durable, 512, 856, 'b'),  // B torn: its second sector stored
      afterB,                        // a prefix: B
      afterC,                        // all kept
  };
  const auto contents = replay.inOrderContents("f");
  EXPECT_EQ(std::set<std::vector<uint8_t>>(contents.begin(), contents.end()),
            std::set<std::vector<uint8_t>>(expected.begin(), expected.end()));
  EXPECT_EQ(contents.size(), expected.size()) << "each content once";
  EXPECT_EQ(replay.killed().disk.find("f")->bytes, afterC);

  // The sampled power cuts reach every one of them, and whatever they leave holds in each
  // sector what that sector held at some moment since the sync, at one of the lengths.
  Rng rng(7);
  std::set<std::vector<uint8_t>> reached;
  const std::vector<std::vector<uint8_t>> moments{durable, afterB, afterC};
  for (int round = 0; round < 50; ++round) {
    for (const CrashState& state : replay.powerCuts(rng, 8)) {
      ASSERT_TRUE(state.powerCut);
      const auto& bytes = state.disk.find("f")->bytes;
      reached.insert(bytes);
      EXPECT_TRUE(bytes.size() == 1024 || bytes.size() == 1124) << state.variant;
      for (size_t at = 0; at < bytes.size(); at += 512) {
        const size_t end = std::min(bytes.size(), at + 512);
        bool some = false;
        for (const auto& m : moments) {
          std::vector<uint8_t> sector(end - at, 0);
          for (size_t i = at; i < end && i < m.size(); ++i) sector[i - at] = m[i];
          some = some || std::equal(sector.begin(), sector.end(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        EXPECT_TRUE(some) << "sector at " << at << ": " << state.variant;
      }
    }
  }
  for (const auto& content : expected) EXPECT_EQ(reached.count(content), 1u);
  // Reordered: the later write's sector stored without the earlier one's.
  EXPECT_EQ(reached.count(with(durable, 1024, 1124, 'c')), 1u);
}

TEST(CrashDisk, WhatASyncMadeDurableSurvivesEveryPowerCut) {
  Recorded r;
  auto file = r.files->open("f", File::Mode::kCreate);
  r.files->syncFolder("f");
  const auto a = filled(4096, 'a');
  file->write(0, a.data(), 4096);
  file->truncate(100);
  const auto b = filled(100, 'b');
  file->write(50, b.data(), 100);
  file->sync();
  const auto c = filled(10, 'c');
  file->write(1000, c.data(), 10);
  CrashReplay replay(r.disk.start(), r.disk.log());
  replayAll(replay);
  std::vector<uint8_t> synced = filled(150, 'b');
  std::fill(synced.begin(), synced.begin() + 50, uint8_t{'a'});
  Rng rng(5);
  for (int round = 0; round < 20; ++round) {
    for (const CrashState& state : replay.powerCuts(rng, 8)) {
      const auto& bytes = state.disk.find("f")->bytes;
      ASSERT_GE(bytes.size(), synced.size()) << state.variant;
      EXPECT_TRUE(std::equal(synced.begin(), synced.end(), bytes.begin())) << state.variant;
    }
  }
  for (const auto& content : replay.inOrderContents("f")) {
    ASSERT_GE(content.size(), synced.size());
    EXPECT_TRUE(std::equal(synced.begin(), synced.end(), content.begin()));
  }
}

TEST(CrashDisk, ANameNotFlushedCanVanish) {
  Recorded r;
  {
    auto file = r.files->open("f", File::Mode::kCreate);
    const auto a = filled(10, 'a');
    file->write(0, a.data(), 10);
    file->sync();  // the content, not the name
  }
  CrashReplay replay(r.disk.start(), r.disk.log());
  replayAll(replay);
  EXPECT_TRUE(replay.namePending("f"));
  ASSERT_NE(replay.killed().disk.find("f"), nullptr);
  Rng rng(1);
  bool there = false, gone = false;
  for (const CrashState& state : replay.powerCuts(rng, 4)) {
    const auto* file = state.disk.find("f");
    (file != nullptr ? there : gone) = true;
    if (file != nullptr) {
      EXPECT_EQ(file->bytes, filled(10, 'a'));
    }
  }
  EXPECT_TRUE(there);
  EXPECT_TRUE(gone);

  // Flushed by a sync of its folder, or by a removal there, which flushes the folder.
  for (const bool byRemoval : {false, true}) {
    Recorded flushed;
    flushed.files->open("other", File::Mode::kCreate).reset();
    flushed.files->syncFolder("other");
    flushed.files->open("f", File::Mode::kCreate).reset();
    if (byRemoval) {
      flushed.files->remove("other");
    } else {
      flushed.files->syncFolder("f");
    }
    CrashReplay after(flushed.disk.start(), flushed.disk.log());
    replayAll(after);
    EXPECT_FALSE(after.namePending("f"));
    for (const CrashState& state : after.powerCuts(rng, 8))
      EXPECT_NE(state.disk.find("f"), nullptr) << (byRemoval ? "removal" : "folder sync");
  }
}

TEST(CrashDisk, ARemovalIsDurable) {
  DiskState start;
  start.files["f"] = {5, filled(100, 'x')};
  CrashDisk disk(start);
  const auto files = disk.fileSystem();
  {
    auto file = files->open("f", File::Mode::kReadWrite);
    const auto y = filled(50, 'y');
    file->write(0, y.data(), 50);  // pending, then gone with the file
  }
  files->remove("f");
  EXPECT_FALSE(files->exists("f"));
  CrashReplay replay(disk.start(), disk.log());
  Rng rng(3);
  replay.apply();  // the open
  replay.apply();  // the write
  for (const CrashState& state : replay.powerCuts(rng, 8)) EXPECT_NE(state.disk.find("f"), nullptr);
  replay.apply();  // the removal
  EXPECT_EQ(replay.killed().disk.find("f"), nullptr);
  for (const CrashState& state : replay.powerCuts(rng, 8)) EXPECT_EQ(state.disk.find("f"), nullptr);
}

// A cut reaches the disk with the length: before, the bytes it cut are still there; after,
// they never come back, even where the file grows again over them.
TEST(CrashDisk, ACutChangesTheBytesWithTheLength) {
  DiskState start;
  start.files["f"] = {1, filled(8192, 'x')};
  CrashDisk disk(start);
  {
    auto file = disk.fileSystem()->open("f", File::Mode::kReadWrite);
    file->truncate(0);
    const auto y = filled(5000, 'y');
    file->write(0, y.data(), 5000);
  }
  CrashReplay replay(disk.start(), disk.log());
  replayAll(replay);
  Rng rng(11);
  std::set<size_t> lengths;
  for (int round = 0; round < 100; ++round) {
    for (const CrashState& state : replay.powerCuts(rng, 4)) {
      const auto& bytes = state.disk.find("f")->bytes;
      lengths.insert(bytes.size());
      // The old length means the cut did not reach the disk; any other, it did.
      if (bytes.size() != 8192) {
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'x'), 0) << state.variant;
      } else {
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'x') +
                      std::count(bytes.begin(), bytes.end(), 'y'),
                  8192)
            << state.variant;
      }
    }
  }
  EXPECT_EQ(lengths.count(0), 1u);
  EXPECT_EQ(lengths.count(5000), 1u);
  EXPECT_EQ(lengths.count(8192), 1u);
}

TEST(CrashDisk, OpensAreExclusiveAndAReadOnlyFileChangesNothing) {
  Recorded r;
  auto file = r.files->open("f", File::Mode::kCreate);
  EXPECT_THROW(r.files->open("f", File::Mode::kRead), orv::IOException);
  EXPECT_THROW(r.files->remove("f"), orv::IOException);
  EXPECT_THROW(r.files->open("g", File::Mode::kReadWrite), orv::IOException);
  EXPECT_FALSE(r.files->exists("g"));
  file.reset();
  auto reader = r.files->open("f", File::Mode::kRead);
  const uint8_t byte = 1;
  EXPECT_THROW(reader->write(0, &byte, 1), orv::IOException);
  EXPECT_THROW(reader->truncate(1), orv::IOException);
  EXPECT_THROW(reader->reserve(100), orv::IOException);
  reader.reset();
  ASSERT_EQ(r.disk.log().size(), 2u);
  EXPECT_EQ(r.disk.log()[0].kind, DiskOp::Kind::kCreate);
  EXPECT_EQ(r.disk.log()[1].kind, DiskOp::Kind::kOpen);
}

TEST(CrashDisk, IdentitiesSurviveASnapshotAndAHaltedDiskChangesNothing) {
  Recorded r;
  const orv::platform::FileIdentity first = r.files->open("f", File::Mode::kCreate)->identity();
  const orv::platform::FileIdentity second = r.files->open("g", File::Mode::kCreate)->identity();
  EXPECT_NE(first, second);
  CrashDisk copy(r.disk.now());
  const auto files = copy.fileSystem();
  EXPECT_EQ(files->open("f", File::Mode::kRead)->identity(), first);
  EXPECT_EQ(files->resolve("f"), "f");
  const orv::platform::FileIdentity made = files->open("h", File::Mode::kCreate)->identity();
  EXPECT_NE(made, first);
  EXPECT_NE(made, second);

  auto file = files->open("f", File::Mode::kReadWrite);
  const size_t recorded = copy.log().size();
  copy.halt();
  const uint8_t byte = 1;
  EXPECT_THROW(file->write(0, &byte, 1), orv::IOException);
  EXPECT_THROW(file->sync(), orv::IOException);
  EXPECT_THROW(files->remove("g"), orv::IOException);
  EXPECT_THROW(files->open("k", File::Mode::kCreate), orv::IOException);
  EXPECT_EQ(copy.log().size(), recorded);
  EXPECT_TRUE(copy.now().find("f")->bytes.empty());
}

// ---- Random sessions ----

// A layout as a test parameter, named in listings.
struct LayoutParam {
  const crash::Layout* layout;
};
void PrintTo(const LayoutParam& p, std::ostream* out) { *out << p.layout->name; }
std::vector<LayoutParam> layouts() {
  std::vector<LayoutParam> all;
  for (const crash::Layout& layout : crash::kLayouts) all.push_back({&layout});
  return all;
}

class RandomSessions : public ::testing::TestWithParam<LayoutParam> {};

TEST_P(RandomSessions, EveryCrashOpensToAStateTheCallsAllow) {
  const crash::Layout& layout = *GetParam().layout;
  const Settings config = settings();
  Findings findings;
  Counts counts;
  for (int i = 0; i < config.sequences; ++i) {
    const uint64_t seed = config.seed + static_cast<uint64_t>(i);
    Rng rng(seed, static_cast<uint64_t>(layout.flags));
    const std::string title = "seed " + std::to_string(seed) + ", layout " + layout.name +
                              " (alone: ORVLIB_CRASH_SEED=" + std::to_string(seed) +
                              " ORVLIB_CRASH_SEQUENCES=1 --gtest_filter=*RandomSessions*" +
                              layout.name + ")";
    const Session session = record(title, layout, randomCalls(rng));
    Plan plan;
    plan.samples = config.samples;
    plan.recoveries = config.recoveries;
    plan.seed = seed;
    SessionCheck check(session, plan);
    for (Finding& finding : check.run()) findings.add(std::move(finding));
    counts += check.counts();
    counts.calls += session.calls.size();
  }
  std::cout << layout.name << ": " << config.sequences << " sessions of " << counts.calls
            << " calls, " << counts.points << " crash points, " << counts.states
            << " crash states (" << counts.distinct << " distinct), " << counts.recoveries
            << " recoveries crashed at " << counts.recoveryPoints << " points\n";
  findings.report("sessions", config.sequences);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RandomSessions, ::testing::ValuesIn(layouts()),
                         [](const auto& p) { return std::string(p.param.layout->name); });

// ---- The checks catch what they are for ----

// Files whose flushes, or whose journal's later writes, never reach the disk: an engine that
// seems to do everything right, which the checks must still catch.
struct Fault {
  bool fileSyncs = false;      // File::sync does nothing
  bool folderSyncs = false;    // FileSystem::syncFolder does nothing
  bool journalWrites = false;  // the journal's writes after its first sync are lost
};

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, Fault fault, bool journal)
      : inner_(std::move(inner)), fault_(fault), journal_(journal) {}
  int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
    return inner_->read(position, buffer, length);
  }
  void write(int64_t position, const uint8_t* buffer, int32_t length) override {
    if (fault_.journalWrites && journal_ && synced_) return;
    inner_->write(position, buffer, length);
  }
  int64_t length() override { return inner_->length(); }
  void truncate(int64_t length) override { inner_->truncate(length); }
  void sync() override {
    synced_ = true;
    if (!fault_.fileSyncs) inner_->sync();
  }
  void reserve(int64_t length) override { inner_->reserve(length); }
  orv::platform::FileIdentity identity() override { return inner_->identity(); }

 private:
  std::unique_ptr<File> inner_;
  Fault fault_;
  bool journal_;
  bool synced_ = false;
};

class FaultyFiles final : public orv::platform::FileSystem {
 public:
  FaultyFiles(Files inner, Fault fault) : inner_(std::move(inner)), fault_(fault) {}
  std::unique_ptr<File> open(const char* path, File::Mode mode) override {
    return std::make_unique<FaultyFile>(inner_->open(path, mode), fault_, path == kJournal);
  }
  bool exists(const char* path) override { return inner_->exists(path); }
  void remove(const char* path) override { inner_->remove(path); }
  void syncFolder(const char* path) override {
    if (!fault_.folderSyncs) inner_->syncFolder(path);
  }
  std::string resolve(const char* path) override { return inner_->resolve(path); }

 private:
  Files inner_;
  Fault fault_;
};

TEST(CrashSimulation, CatchesFlushesAndWritesThatNeverReachTheDisk) {
  struct Row {
    const char* what;
    Fault fault;
    const char* kind;  // what the checks must find
  };
  const Row rows[] = {
      {"flushes of files", {true, false, false}, "power cut: a durable call lost"},
      {"flushes of the folder", {false, true, false}, "open failed where a container must be"},
      {"journal entries", {false, false, true}, "process killed: a call that returned lost"},
  };
  const crash::Layout& layout = crash::kLayouts[0];
  for (const Row& row : rows) {
    Calls calls;
    calls.create().append(2).close().reopen().append(2).remove(0, 0).append();
    const Fault fault = row.fault;
    const Session session = record(row.what, layout, calls.steps, [&](Files inner) -> Files {
      return std::make_shared<FaultyFiles>(std::move(inner), fault);
    });
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    std::set<std::string> kinds;
    for (const Finding& finding : SessionCheck(session, Plan{}).run()) kinds.insert(finding.kind);
    EXPECT_EQ(kinds.count(row.kind), 1u) << row.what;
  }
}

// ---- Sessions from the bug reports ----

enum class CrashAt {
  kKilledAtEnd,       // the process killed after the last call
  kEveryPoint,        // killed and power cuts at every operation boundary
  kPowerCutAtTheEnd,  // power cuts right after the last call returned
};

struct Case {
  const char* name;
  int32_t prepared;  // subfiles of the closed container the calls start from
  std::function<void(Calls&)> calls;
  CrashAt crash;
};

std::vector<Case> cases() {
  return {
      {"appends_after_a_delete_then_killed", 6,
       [](Calls& c) { c.reopen().append(2).remove(1, 2).append(2); }, CrashAt::kKilledAtEnd},
      {"a_longer_session_crashed_anywhere", 24,
       [](Calls& c) {
         c.reopen()
             .append(2)
             .remove(2, 5)
             .append()
             .rewrite(3)
             .append()
             .keep(1, 19)
             .append()
             .close();
       },
       CrashAt::kEveryPoint},
      {"power_cut_after_a_delete", 6, [](Calls& c) { c.reopen().append(2).remove(1, 2); },
       CrashAt::kPowerCutAtTheEnd},
      {"power_cut_after_a_keep", 8, [](Calls& c) { c.reopen().append().keep(2, 5); },
       CrashAt::kPowerCutAtTheEnd},
      {"power_cut_after_a_delete_of_the_last", 6,
       [](Calls& c) { c.reopen().rewrite(1).remove(4, 5); }, CrashAt::kPowerCutAtTheEnd},
  };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ReportedSessions : public ::testing::TestWithParam<std::tuple<Case, LayoutParam>> {};

TEST_P(ReportedSessions, CrashOpensToAStateTheCallsAllow) {
  const Case& c = std::get<0>(GetParam());
  const crash::Layout& layout = *std::get<1>(GetParam()).layout;
  Calls calls;
  calls.create().header(1).append(c.prepared).close();
  const size_t preparation = calls.steps.size();
  c.calls(calls);
  const Session session =
      record(std::string(c.name) + ", layout " + layout.name, layout, calls.steps);
  ASSERT_TRUE(session.failure.empty()) << session.failure;
  Plan plan;
  plan.fromOp = session.spans[preparation].begin;
  plan.samples = 24;
  plan.recoveries = 3;
  switch (c.crash) {
    case CrashAt::kKilledAtEnd:
      plan.at = session.log.size();
      plan.powerCuts = false;
      break;
    case CrashAt::kEveryPoint:
      plan.samples = 8;
      break;
    case CrashAt::kPowerCutAtTheEnd:
      plan.at = session.log.size();
      plan.killed = false;
      plan.samples = 200;
      break;
  }
  Findings findings;
  for (Finding& finding : SessionCheck(session, plan).run()) findings.add(std::move(finding));
  findings.report("session", 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedSessions,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::ValuesIn(layouts())),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param).layout->name;
                         });

}  // namespace
