// Crash trials. A writer process does a sequence of 5 to 40 calls drawn from a seed and the
// layout (a create, or an open of a prepared closed container; appends, rewrites, deletes and
// keeps of ranges, header block settings, closes, opens "rw" again; a close at the end) and
// is killed at a moment drawn over its whole run, from its start to past its end. Its
// progress file tells which calls returned. The rule: the next open finds the state after
// exactly the calls that returned, or after those and the call under way, nothing else: never
// another subfile's content, a wrong tValue or a failed read of a counted subfile. A header
// block setting changes memory alone, so until a later call that writes has returned it may
// also be missing. An "r" open comes first: it must find that state and leave every file of
// the container's folder byte for byte as it was. The "rw" open after it must find the same,
// and leave no journal once closed; an open after that the same again.
//
// Some kills that leave a journal also kill the recovery: a process that opens the container
// "rw" and closes it is killed at moments spread over that run, a few times in a row, and
// after each an "r" open must still show (without writing) what the first one showed.
//
// Per layout the seeds run one after another: a run to the end, which also measures when each
// call returns, then kills drawn repeatably from the seed and placed by the writer's own
// progress records (half spread over the whole run and a tenth past it, half inside a call
// drawn at random). The rule is checked against what the writer reported, so it holds
// wherever a kill lands. One line per layout is printed, and the first trial of each kind of
// fault, with its seed, calls (the one under way in brackets), expected and found states.
//
// Environment, for a longer or narrower run:
//   ORVLIB_CRASH_TRIALS  writer runs per layout, five per seed (default: 100 natively, 3
//                        under Wine, where every process start costs about a second)
//   ORVLIB_CRASH_SEED    the first seed (default 1); the others follow it one by one, so
//                        ORVLIB_CRASH_SEED=S ORVLIB_CRASH_TRIALS=5 repeats seed S alone
//   ORVLIB_CRASH_CALLS   the calls sequences draw from: all (default), or names joined by
//                        commas among header, append, rewrite, delete, keep, close
//   ORVLIB_CRASH_KEEP    a folder to move the files of the first trial of each kind of fault
//                        to, as the killed writer (or recovery) left them; the container
//                        keeps its identity, which the journal names, so orvtool verify and
//                        recover see them as the next open would have
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvlib.h"
#include "support/child_process.h"
#include "support/crash_scenarios.h"
#include "test_support/temp_folder.h"

namespace {

using namespace crash;
using orv::test::ChildProcess;
using test_support::TempFolder;
using Clock = std::chrono::steady_clock;

// ---- Settings ----

int trialCount() {
  if (const char* text = std::getenv("ORVLIB_CRASH_TRIALS")) return std::max(1, std::atoi(text));
  return CRASH_TRIALS;
}

uint64_t firstSeed() {
  const char* text = std::getenv("ORVLIB_CRASH_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1;
}

CallMask callMask() {
  const char* text = std::getenv("ORVLIB_CRASH_CALLS");
  if (text == nullptr) return kEveryCall;
  const CallMask mask = parseCalls(text);
  if (mask == 0) throw std::runtime_error(std::string("ORVLIB_CRASH_CALLS: ") + text);
  return mask;
}

constexpr int kKillsPerSeed = 4;
// Kills of one recovery, in a row.
constexpr int kRecoveryKills = CRASH_TRIALS >= 10 ? 3 : 2;

// ---- Reading a container back through the C interface ----

struct Observation {
  bool opened = false;
  int64_t openAndClose = 0;  // nanoseconds the open and the close took, together
  std::string fault;         // what is not the writer's in fields no call changes
  bool closeFailed = false;
  ContainerState state;  // ContainerState{} when it did not open: no container
};

bool same(const Observation& a, const Observation& b) {
  return a.opened == b.opened && a.fault == b.fault && a.state == b.state;
}

std::string readText(DataBlock* block, int item) {
  const int length = orv_readAsciiStringByIndex(block, item, nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  orv_readAsciiStringByIndex(block, item, text.data(), length);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string headerText(int (*get)(::OrvFile*, char*, int), ::OrvFile* file) {
  char buffer[256];
  const int length = get(file, buffer, sizeof buffer - 1);
  return std::string(
      buffer, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

// The items of the subfile block, found once per open.
struct SubfileItems {
  int spectrum;
  int label;  // -1 in a layout without it
};

// The key whose content subfile `index` holds, or a mark of what went wrong.
SubfileState readBack(::OrvFile* file, int index, const SubfileItems& items) {
  const double tValue = orv_readSubfile(file, index);
  if (tValue == -DBL_MAX) return {0.0, kUnreadable};
  if (orv_getTValue(file, index) != tValue) return {tValue, kTValueDisagrees};
  DataBlock* block = orv_getSubfileDataBlock(file);
  float values[kPoints];
  if (orv_readParamByIndex(block, items.spectrum, 0, values, kPoints) != 0)
    return {tValue, kForeignContent};
  if (!(values[0] >= 0.0f && values[0] < 16777216.0f)) return {tValue, kForeignContent};
  const auto key = static_cast<int32_t>(values[0]);
  for (int k = 0; k < kPoints; ++k) {
    if (values[k] != spectrumValue(key, k)) return {tValue, kForeignContent};
  }
  if (items.label >= 0 && readText(block, items.label) != label(key))
    return {tValue, kForeignContent};
  return {tValue, key};
}

// Opens with `access`, reads the header and every subfile, and closes.
Observation observe(const std::string& path, const Layout& layout, const char* access) {
  Observation seen;
  const auto opening = Clock::now();
  ::OrvFile* file = orv_open(path.c_str(), access);
  const auto opened = Clock::now();
  if (file == kFailedHandle) return seen;
  seen.opened = true;
  ContainerState& state = seen.state;
  state.exists = true;
  if (orv_getFlags(file) != layout.flags)
    seen.fault += " flags " + std::to_string(orv_getFlags(file));
  if (headerText(orv_getDataOrigin, file) != kDataOrigin ||
      headerText(orv_getApplication, file) != kApplication ||
      headerText(orv_getDescription, file) != kDescription) {
    seen.fault += " header texts";
  }
  DataBlock* header = orv_getHeaderDataBlock(file);
  if (header == reinterpret_cast<DataBlock*>(kFailedHandle) ||
      orv_readParam(header, "Gain", 0, &state.gain, 1) != 0) {
    seen.fault += " no header block";
  } else {
    state.note = readText(header, orv_getParamIndex(header, "Note"));
  }
  const int count = orv_getNumberOfSubfiles(file);
  if (count < 0) seen.fault += " no count";
  DataBlock* block = count > 0 ? orv_getSubfileDataBlock(file) : nullptr;
  const SubfileItems items{block ? orv_getParamIndex(block, "Spectrum") : -1,
                           block && layout.variable ? orv_getParamIndex(block, "Label") : -1};
  if (count > 0 && (items.spectrum < 0 || (layout.variable && items.label < 0))) {
    seen.fault += " another subfile directory";
  }
  state.subfiles.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; seen.fault.empty() && i < count; ++i)
    state.subfiles.push_back(readBack(file, i, items));
  // A failed close leaves the container open: one more try, then it is given up.
  const auto closing = Clock::now();
  if (orv_close(file) != 0) seen.closeFailed = orv_close(file) != 0;
  seen.openAndClose = std::chrono::duration_cast<std::chrono::nanoseconds>(opened - opening +
                                                                           Clock::now() - closing)
                          .count();
  return seen;
}

// ---- Describing states ----

std::string keyText(int32_t key) {
  return std::to_string(keyGeneration(key)) + ":" + std::to_string(keySerial(key));
}

std::string describe(const SubfileState& s) {
  std::ostringstream out;
  out.precision(17);
  out << "(tValue " << s.tValue << ", ";
  switch (s.key) {
    case kForeignContent:
      out << "content of no record written";
      break;
    case kUnreadable:
      out << "unreadable";
      break;
    case kTValueDisagrees:
      out << "orv_getTValue disagrees";
      break;
    default:
      out << "key " << keyText(s.key);
  }
  out << ")";
  return out.str();
}

std::string settingText(const ContainerState& state) {
  if (state.gain == 0.0 && state.note.empty()) return "unset";
  const double setting = state.gain / 1.5;
  if (state.note != noteOf(static_cast<int32_t>(setting))) return "of no setting";
  return std::to_string(static_cast<int32_t>(setting));
}

std::string summary(const ContainerState& state) {
  if (!state.exists) return "no container";
  const size_t n = state.subfiles.size();
  return std::to_string(n) + (n == 1 ? " subfile" : " subfiles") + ", header " + settingText(state);
}

std::string summary(const Observation& seen) {
  if (!seen.opened) return "no open succeeded";
  if (!seen.fault.empty()) return "a container not the writer's:" + seen.fault;
  return summary(seen.state);
}

std::string difference(const ContainerState& seen, const ContainerState& model);

// ": how" one observation differs from another, when both opened as the writer's.
std::string comparison(const Observation& seen, const Observation& other) {
  if (!seen.opened || !other.opened || !seen.fault.empty() || !other.fault.empty()) return "";
  return ": " + difference(seen.state, other.state);
}

// How `seen` differs from `model`: the first subfile that differs (and how many do), the
// count and the header block.
std::string difference(const ContainerState& seen, const ContainerState& model) {
  if (seen.exists != model.exists) return seen.exists ? "a container where none is" : "none";
  std::vector<std::string> parts;
  const size_t n = std::min(seen.subfiles.size(), model.subfiles.size());
  size_t differing = 0;
  for (size_t i = 0; i < n; ++i) {
    if (seen.subfiles[i] == model.subfiles[i]) continue;
    if (differing++ == 0) {
      parts.push_back("subfile " + std::to_string(i) + " " + describe(seen.subfiles[i]) +
                      " where " + describe(model.subfiles[i]));
    }
  }
  if (differing > 1) parts.back() += " (" + std::to_string(differing) + " differ)";
  if (seen.subfiles.size() != model.subfiles.size()) {
    parts.push_back("count " + std::to_string(seen.subfiles.size()) + " where " +
                    std::to_string(model.subfiles.size()));
  }
  if (seen.gain != model.gain || seen.note != model.note) {
    parts.push_back("header " + settingText(seen) + " where " + settingText(model));
  }
  if (parts.empty()) return "the same";
  std::string text = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) text += ", " + parts[k];
  return text;
}

std::string callText(const Step& step, bool first) {
  switch (step.op) {
    case Op::kOpen:
      return first ? "open(" + std::to_string(step.first) + ")" : "reopen";
    case Op::kHeader:
    case Op::kRewrite:
      return std::string(opName(step.op)) + " " + std::to_string(step.first);
    case Op::kDelete:
    case Op::kKeep:
      return std::string(opName(step.op)) + " " + std::to_string(step.first) + "-" +
             std::to_string(step.last);
    default:
      return opName(step.op);
  }
}

// The calls, the one under way (if any) in brackets.
std::string callList(const Sequence& sequence, int underWay) {
  std::string text;
  for (size_t i = 0; i < sequence.steps.size(); ++i) {
    const std::string call = callText(sequence.steps[i], i == 0);
    text += (i == 0 ? "" : ", ") + (static_cast<int>(i) == underWay ? "[" + call + "]" : call);
  }
  return text;
}

// ---- The model: the states the rule allows ----

class Model {
 public:
  explicit Model(const Sequence& sequence) : sequence_(sequence) {
    ContainerState state = initialState(sequence);
    ContainerState written = state;  // its header block as the last call that writes left it
    states_.push_back(state);
    unwritten_.push_back(state);
    for (const Step& step : sequence.steps) {
      apply(state, step);
      if (writes(step.op)) {
        written.gain = state.gain;
        written.note = state.note;
      }
      ContainerState without = state;
      without.gain = written.gain;
      without.note = written.note;
      states_.push_back(state);
      unwritten_.push_back(std::move(without));
    }
  }

  int size() const { return static_cast<int>(sequence_.steps.size()); }
  const Sequence& sequence() const { return sequence_; }

  struct Allowed {
    std::string name;
    const ContainerState* state;
  };

  // What the next open may find once `reported` calls returned.
  std::vector<Allowed> allowed(int reported) const {
    std::vector<Allowed> states;
    auto add = [&](std::string name, const ContainerState& state) {
      for (const Allowed& a : states) {
        if (*a.state == state) return;
      }
      states.push_back({std::move(name), &state});
    };
    const auto r = static_cast<size_t>(reported);
    add("after " + std::to_string(reported) + " calls", states_[r]);
    add("after " + std::to_string(reported) + " calls, with the header block as last written",
        unwritten_[r]);
    if (reported < size()) add("after " + std::to_string(reported + 1) + " calls", states_[r + 1]);
    return states;
  }

 private:
  Sequence sequence_;
  std::vector<ContainerState> states_;     // after each prefix
  std::vector<ContainerState> unwritten_;  // the same, with no header block setting pending
};

bool matches(const Observation& seen, const std::vector<Model::Allowed>& allowed) {
  if (!seen.fault.empty()) return false;
  for (const Model::Allowed& a : allowed) {
    if (seen.state == *a.state) return true;
  }
  return false;
}

std::string mismatch(const Observation& seen, const std::vector<Model::Allowed>& allowed) {
  std::string text = "found " + summary(seen);
  if (!seen.opened || !seen.fault.empty()) {
    for (const Model::Allowed& a : allowed)
      text += "; expected " + a.name + ": " + summary(*a.state);
    return text;
  }
  for (const Model::Allowed& a : allowed) {
    text +=
        "; against " + a.name + " (" + summary(*a.state) + "): " + difference(seen.state, *a.state);
  }
  return text;
}

// ---- The files beside the container, byte for byte ----

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

Snapshot snapshot(const std::string& folder) {
  Snapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = readAll(entry.path());
  return files;
}

std::string changes(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> parts;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      parts.push_back(name + " removed");
      continue;
    }
    const std::vector<uint8_t>& now = found->second;
    if (now == bytes) continue;
    const size_t n = std::min(bytes.size(), now.size());
    size_t differing = 0, first = n;
    for (size_t i = 0; i < n; ++i) {
      if (bytes[i] == now[i]) continue;
      if (differing++ == 0) first = i;
    }
    std::string part = name + ":";
    if (bytes.size() != now.size())
      part += " " + std::to_string(bytes.size()) + " bytes became " + std::to_string(now.size());
    if (differing > 0) {
      part += (bytes.size() != now.size() ? ", " : " ") + std::to_string(differing) +
              " bytes changed from offset " + std::to_string(first);
    }
    parts.push_back(part);
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) parts.push_back(name + " made");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Writes `bytes` over the file at `path` where it lies (making it if need be), so that it
// keeps its identity.
void writeInPlace(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!out.is_open()) out.open(path, std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  }
  std::filesystem::resize_file(path, bytes.size());
}

// ---- Faults ----

enum Kind {
  kCallFailed,
  kReadState,
  kReadWrote,
  kWriteState,
  kJournalLeft,
  kReopenChanged,
  kRecoveryKilled,
  kRecoveryFailed,
  kCloseFailed,
  kKinds
};
constexpr const char* kKindNames[kKinds] = {
    "a call failed on its own",
    "\"r\" open: a state the rule does not allow",
    "\"r\" open changed files",
    "\"rw\" open: not the state the \"r\" open showed",
    "a journal left after the \"rw\" open and close",
    "opened again: another state",
    "killed recovery: not the state the \"r\" open showed",
    "recovery failed on its own",
    "closing after reading failed",
};

// For the folders ORVLIB_CRASH_KEEP fills.
constexpr const char* kKindTags[kKinds] = {"call",           "r-state",  "r-wrote",
                                           "rw-state",       "journal",  "reopen",
                                           "recovery-state", "recovery", "close"};

struct Fault {
  Kind kind;
  std::string detail;
  bool afterRecovery = false;  // found after a recovery was killed
};

// ---- The progress file ----

// One record of the progress file, when it is whole.
struct Record {
  int step;
  int64_t time;  // steady_clock nanoseconds
};

std::optional<Record> parseRecord(const char* bytes) {
  const std::string record(bytes, kRecordWidth);
  Record parsed{};
  long long time = 0;
  if (record.back() != '\n' || std::sscanf(record.c_str(), "%d %lld", &parsed.step, &time) != 2)
    return {};
  parsed.time = time;
  return parsed;
}

struct Progress {
  int64_t start = 0;           // when the writer started its work
  std::vector<int64_t> nanos;  // per reported call, since the start
  int reported() const { return static_cast<int>(nanos.size()); }
};

// The records that are whole and in order; the start record is not counted as a call.
Progress readProgress(const std::string& path) {
  const std::vector<uint8_t> bytes = readAll(path);
  Progress progress;
  for (size_t at = 0; at + kRecordWidth <= bytes.size(); at += kRecordWidth) {
    const std::optional<Record> record =
        parseRecord(reinterpret_cast<const char*>(bytes.data()) + at);
    if (!record || record->step != (at == 0 ? kStartStep : progress.reported())) break;
    if (at == 0) {
      progress.start = record->time;
    } else {
      progress.nanos.push_back(record->time - progress.start);
    }
  }
  return progress;
}

// The time of record `index` (0: the start record) as it stands in the file, if it is there
// and whole.
std::optional<int64_t> recordTime(const std::string& path, int index) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(index) * kRecordWidth);
  char bytes[kRecordWidth];
  if (!in.read(bytes, kRecordWidth)) return {};
  const std::optional<Record> record = parseRecord(bytes);
  if (!record || record->step != index - 1) return {};
  return record->time;
}

int wholeRecords(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int>(size / kRecordWidth);
}

// A kill moment: `at` nanoseconds after the start of the work as a run to its end measured
// it. It is placed from the last call reported before it in the trial itself, so that it
// keeps its place in the work although the work's speed varies from run to run.
struct KillMoment {
  int64_t at;
  int records;  // the records up to the last call before it (the start record counts)
};

KillMoment momentAt(const std::vector<int64_t>& nanos, int64_t at) {
  int calls = 0;
  while (calls < static_cast<int>(nanos.size()) && nanos[static_cast<size_t>(calls)] <= at) ++calls;
  return {at, 1 + calls};
}

// How often the harness looks at the progress file. It sleeps between looks, so that a
// writer sharing its processor runs, and is woken (and takes the processor) at each look.
constexpr auto kLook = std::chrono::microseconds(50);

// What one trial draws before it runs, so that the draws never depend on how it went.
struct TrialPlan {
  int64_t at;                              // the writer's kill moment
  bool killRecovery;                       // whether a recovery it leaves to do is killed too
  double recoveryMoments[kRecoveryKills];  // for each kill of it, as a fraction of a run
};

// ---- The trials of one layout ----

struct ChildRun {
  int reported = 0;
  std::vector<int64_t> nanos;
  ChildProcess::Ending ending{};
  bool hung = false;
};

struct Tally {
  int runs = 0, killed = 0;
  std::map<std::string, int> underWay;  // the call under way when a kill landed
  int count[kKinds] = {};
  std::string example[kKinds];
};

class CrashTrials : public ::testing::TestWithParam<const Layout*> {
 protected:
  const Layout& layout() const { return *GetParam(); }

  // The bytes of the prepared container with `count` subfiles, made once.
  const std::vector<uint8_t>& preparedBytes(int32_t count) {
    auto found = prepared_.find(count);
    if (found != prepared_.end()) return found->second;
    const std::string path = folder.path("prepared.orv");
    ::OrvFile* file = kFailedHandle;
    for (const Step& step : preparationSteps(count)) {
      if (!perform(file, path.c_str(), layout(), step))
        throw std::runtime_error(std::string("preparing a container: ") + opName(step.op));
    }
    std::vector<uint8_t> bytes = readAll(path);
    std::filesystem::remove(path);
    return prepared_[count] = std::move(bytes);
  }

  // The trial folder holds the prepared container and nothing else, or nothing for a
  // sequence that creates one. A container left by the trial before is written over where it
  // lies: replacing it would free and allocate its blocks again, and on a busy file system
  // that can stall for a long time.
  void resetTrialFolder(const Sequence& sequence) {
    std::filesystem::create_directories(trialFolder);
    for (const auto& entry : std::filesystem::directory_iterator(trialFolder)) {
      if (sequence.prepared == 0 || entry.path().filename() != kContainerName) {
        std::filesystem::remove_all(entry.path());
      }
    }
    if (sequence.prepared == 0) return;
    writeInPlace(container, preparedBytes(sequence.prepared));
  }

  // Each look takes the last record there is up to the one the moment is placed from, and
  // reckons the moment from it; once that is the record itself, or the moment is less than a
  // look away, it sleeps until the moment and kills.
  void killAt(ChildProcess& child, const std::vector<int64_t>& nanos, const KillMoment& moment) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int records = std::min(wholeRecords(progressFile), moment.records);
      const std::optional<int64_t> time =
          records > 0 ? recordTime(progressFile, records - 1) : std::nullopt;
      if (time) {
        const auto now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
        if (*time > now.count() || *time < now.count() - int64_t{60'000'000'000}) {
          throw std::runtime_error("the writer's steady clock is not this process's");
        }
        const int64_t measured = records == 1 ? 0 : nanos[static_cast<size_t>(records) - 2];
        const Clock::time_point when{std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(*time + moment.at - measured))};
        if (records == moment.records || when - Clock::now() < kLook) {
          orv::test::sleepUntil(when);
          child.kill();
          return;
        }
      }
      if (!child.running()) return;
      if (Clock::now() > limit) {
        child.kill();
        throw std::runtime_error("the writer did not reach its kill moment in 60 s");
      }
      orv::test::sleepUntil(Clock::now() + kLook);
    }
  }

  // Waits for a child left to its end; kills it after a minute.
  static bool awaitEnd(ChildProcess& child) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (child.running()) {
      if (Clock::now() > limit) {
        child.kill();
        return false;
      }
      orv::test::sleepUntil(Clock::now() + std::chrono::milliseconds(1));
    }
    return true;
  }

  ChildRun finish(ChildProcess& child, const std::vector<int64_t>& nanos,
                  const KillMoment* moment) {
    ChildRun run;
    if (moment != nullptr) {
      killAt(child, nanos, *moment);
    } else {
      run.hung = !awaitEnd(child);
    }
    run.ending = child.wait();
    Progress progress = readProgress(progressFile);
    run.reported = progress.reported();
    run.nanos = std::move(progress.nanos);
    return run;
  }

  // The writer on a fresh trial folder, killed at `moment` (or left to its end).
  ChildRun runWriter(const Sequence& sequence, uint64_t seed, const std::vector<int64_t>& nanos,
                     const KillMoment* moment) {
    resetTrialFolder(sequence);
    std::filesystem::remove(progressFile);
    ChildProcess writer(writerProgram, {"run", std::to_string(seed), layout().name, callsText(mask),
                                        container, progressFile});
    return finish(writer, nanos, moment);
  }

  // A recovery (open "rw", close) in a process of its own, killed `at` nanoseconds after it
  // started its work.
  ChildRun runRecovery(int64_t at) {
    std::filesystem::remove(progressFile);
    ChildProcess recovery(writerProgram, {"recover", container, progressFile});
    const KillMoment moment{at, 1};
    return finish(recovery, {}, &moment);
  }

  bool journalThere(const Snapshot& files) const {
    return std::any_of(files.begin(), files.end(),
                       [](const auto& file) { return file.first != kContainerName; });
  }

  // How long a recovery runs, as the ones measured so far had it (a guess before the first).
  int64_t recoveryNanos() const {
    if (recoveryTimes_.empty()) return 3'000'000;
    std::vector<int64_t> times = recoveryTimes_;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    return times[times.size() / 2];
  }

  // Kills the recovery of the state `shown` a few times in a row; after each kill an "r" open
  // must show that state again and change nothing.
  void killRecovery(const Observation& shown, const TrialPlan& plan, std::vector<Fault>& faults) {
    for (int attempt = 0; attempt < kRecoveryKills; ++attempt) {
      const auto at = static_cast<int64_t>(plan.recoveryMoments[attempt] * 1.25 *
                                           static_cast<double>(recoveryNanos()));
      const ChildRun run = runRecovery(at);
      const std::string which = "recovery " + std::to_string(attempt + 1);
      if (!run.ending.killed) {
        // With no container there, its open is right to fail.
        if (run.hung || (run.ending.exitCode != 0 && (shown.opened || run.reported > 0))) {
          faults.push_back(
              {kRecoveryFailed, which + ": its " + (run.reported == 0 ? "open" : "close") +
                                    " failed, exit status " + std::to_string(run.ending.exitCode)});
        } else if (run.nanos.size() == 2) {
          recoveryTimes_.push_back(run.nanos[1]);
        }
        ++recoveries_.ended;
        return;
      }
      ++(run.reported == 0 ? recoveries_.killedInOpen : recoveries_.killedInClose);
      const Snapshot before = snapshot(trialFolder);
      const Observation seen = observe(container, layout(), "r");
      const std::string changed = changes(before, snapshot(trialFolder));
      const std::string when = which + " killed " + std::to_string(at / 1000) + " us in (" +
                               (run.reported == 0 ? "in its open" : "in its close") + ")";
      if (!changed.empty() || !same(seen, shown)) leftByRecovery_ = before;
      if (!changed.empty()) faults.push_back({kReadWrote, "after " + when + ": " + changed, true});
      if (!same(seen, shown)) {
        faults.push_back({kRecoveryKilled,
                          "after " + when + ": found " + summary(seen) +
                              " where the first \"r\" open showed " + summary(shown) +
                              comparison(seen, shown),
                          true});
        return;
      }
    }
  }

  // What the opens find after a writer run, against the rule.
  std::vector<Fault> check(const Model& model, const ChildRun& run, const TrialPlan* plan) {
    std::vector<Fault> faults;
    const int reported = run.reported;
    if (run.hung) faults.push_back({kCallFailed, "the writer ran for a minute, then was killed"});
    if (!run.ending.killed && run.ending.exitCode != 0) {
      faults.push_back(
          {kCallFailed, "call " + std::to_string(reported) + " (" +
                            (reported < model.size()
                                 ? opName(model.sequence().steps[static_cast<size_t>(reported)].op)
                                 : "none") +
                            ") failed, exit status " + std::to_string(run.ending.exitCode)});
    }
    const std::vector<Model::Allowed> allowed = model.allowed(reported);

    const Snapshot before = snapshot(trialFolder);
    leftByWriter_ = before;
    const Observation shown = observe(container, layout(), "r");
    const std::string changed = changes(before, snapshot(trialFolder));
    if (!changed.empty()) faults.push_back({kReadWrote, changed});
    const bool valid = matches(shown, allowed);
    if (!valid) faults.push_back({kReadState, mismatch(shown, allowed)});

    if (plan != nullptr && plan->killRecovery && valid && journalThere(before))
      killRecovery(shown, *plan, faults);

    const bool journaled = journalThere(snapshot(trialFolder));
    const Observation written = observe(container, layout(), "rw");
    if (journaled && written.opened) recoveryTimes_.push_back(written.openAndClose);
    if (!same(written, shown)) {
      faults.push_back({kWriteState, "found " + summary(written) + " where the \"r\" open showed " +
                                         summary(shown) + comparison(written, shown)});
    }
    if (written.opened && !written.closeFailed) {
      const Snapshot files = snapshot(trialFolder);
      if (journalThere(files)) {
        std::string names;
        for (const auto& file : files) {
          if (file.first != kContainerName) names += (names.empty() ? "" : ", ") + file.first;
        }
        faults.push_back({kJournalLeft, names});
      }
    }
    const Observation again = observe(container, layout(), "r");
    if (!same(again, written)) {
      faults.push_back({kReopenChanged, "found " + summary(again) +
                                            " where the \"rw\" open found " + summary(written) +
                                            comparison(again, written)});
    }
    if (shown.closeFailed || written.closeFailed || again.closeFailed)
      faults.push_back({kCloseFailed, ""});
    return faults;
  }

  // Counts a trial's faults, once per kind, and keeps the first trial of each kind (and with
  // ORVLIB_CRASH_KEEP the files its writer left).
  void record(Tally& tally, const std::vector<Fault>& faults, uint64_t seed,
              const std::string& context) {
    bool counted[kKinds] = {};
    const Fault* kept = nullptr;
    for (const Fault& fault : faults) {
      if (counted[fault.kind]) continue;
      counted[fault.kind] = true;
      ++tally.count[fault.kind];
      if (!tally.example[fault.kind].empty()) continue;
      tally.example[fault.kind] =
          context + (fault.detail.empty() ? "" : "\n[ crash    ]     " + fault.detail);
      if (kept == nullptr) kept = &fault;
    }
    // Once per trial: the container can keep its identity once.
    const char* keep = std::getenv("ORVLIB_CRASH_KEEP");
    if (keep != nullptr && kept != nullptr) {
      keepFiles(
          kept->afterRecovery ? leftByRecovery_ : leftByWriter_,
          std::filesystem::path(keep) / (std::string(layout().name) + "-" + kKindTags[kept->kind] +
                                         "-seed" + std::to_string(seed)));
    }
  }

  // The files as a killed process left them, put back where they lay (the container keeps its
  // identity, which its journal names) and moved to `to`, where they open as they would have.
  void keepFiles(const Snapshot& left, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(trialFolder)) {
      if (left.count(entry.path().filename().string()) == 0)
        std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : left) {
      const std::filesystem::path from = std::filesystem::path(trialFolder) / name;
      writeInPlace(from, bytes);
      std::error_code error;
      std::filesystem::rename(from, to / name, error);
      if (error) test_support::writeBytes((to / name).string(), bytes);  // another volume
    }
  }

  std::string context(uint64_t seed, const Model& model, const ChildRun& run) const {
    const int n = model.size();
    std::string how;
    if (run.ending.killed) {
      how = run.reported < n
                ? "killed in call " + std::to_string(run.reported) + " of " + std::to_string(n)
                : "killed after its " + std::to_string(n) + " calls";
    } else {
      how = run.reported < n
                ? "ended in call " + std::to_string(run.reported) + " of " + std::to_string(n)
                : "ran its " + std::to_string(n) + " calls";
    }
    const std::string returned =
        run.reported == 0   ? "none returned"
        : run.reported == 1 ? "call 0 returned"
                            : "calls 0 to " + std::to_string(run.reported - 1) + " returned";
    return "seed " + std::to_string(seed) + ", " + layout().name + ", " + how + " (" + returned +
           "): " + callList(model.sequence(), run.reported < n ? run.reported : -1);
  }

  static constexpr const char* kContainerName = "container.orv";
  TempFolder folder;
  std::string trialFolder = folder.path("trial");
  std::string container = (std::filesystem::path(trialFolder) / kContainerName).string();
  std::string progressFile = folder.path("progress");
  std::filesystem::path writerProgram = orv::test::programBesideThisOne("orvlib_crash_writer");
  CallMask mask = callMask();
  std::map<int32_t, std::vector<uint8_t>> prepared_;
  std::vector<int64_t> recoveryTimes_;
  struct {
    int killedInOpen = 0, killedInClose = 0, ended = 0;
  } recoveries_;
  // For ORVLIB_CRASH_KEEP: the files the last writer run left, and those a killed recovery
  // left where a fault showed after it.
  Snapshot leftByWriter_, leftByRecovery_;
};

TEST_P(CrashTrials, NextOpenFindsTheCallsThatReturned) {
  const int trials = trialCount();
  const int kills = std::clamp(trials - 1, 1, kKillsPerSeed);
  const int seeds = std::max(1, trials / (kills + 1));
  Tally tally;
  for (int s = 0; s < seeds; ++s) {
    const uint64_t seed = firstSeed() + static_cast<uint64_t>(s);
    const Model model(makeSequence(seed, layout(), mask));
    const int n = model.size();

    // The run to the end measures where the calls lie in time, and must find the last state.
    const ChildRun full = runWriter(model.sequence(), seed, {}, nullptr);
    ++tally.runs;
    record(tally, check(model, full, nullptr), seed, context(seed, model, full));
    if (full.nanos.empty()) continue;
    const std::vector<int64_t>& nanos = full.nanos;
    const auto end = static_cast<double>(nanos.back());

    // Drawn from the seed alone, so that a seed run by itself is killed at the same moments.
    Random random(seed * 0xD1B54A32D192ED03ull ^ nameHash(layout().name));
    std::vector<TrialPlan> plans(static_cast<size_t>(kills));
    const int spread = (kills + 1) / 2;
    for (int k = 0; k < kills; ++k) {
      TrialPlan& plan = plans[static_cast<size_t>(k)];
      if (k % 2 == 0) {
        // Over the whole run and a tenth past its end, one stratum each.
        plan.at = static_cast<int64_t>((k / 2 + random.unit()) / spread * 1.1 * end);
      } else {
        const auto call = static_cast<size_t>(random.below(static_cast<int32_t>(nanos.size())));
        const int64_t from = call == 0 ? 0 : nanos[call - 1];
        plan.at =
            from + static_cast<int64_t>(random.unit() * static_cast<double>(nanos[call] - from));
      }
      plan.killRecovery = random.below(2) == 0;
      for (double& moment : plan.recoveryMoments) moment = random.unit();
    }
    for (const TrialPlan& plan : plans) {
      const KillMoment moment = momentAt(nanos, plan.at);
      const ChildRun run = runWriter(model.sequence(), seed, nanos, &moment);
      ++tally.runs;
      if (run.ending.killed) {
        ++tally.killed;
        ++tally.underWay[run.reported < n
                             ? opName(model.sequence().steps[static_cast<size_t>(run.reported)].op)
                             : "after the end"];
      }
      record(tally, check(model, run, &plan), seed, context(seed, model, run));
    }
  }

  std::string underWay;
  for (const auto& [op, count] : tally.underWay)
    underWay += (underWay.empty() ? "" : " ") + op + " " + std::to_string(count);
  std::string found;
  for (int k = 0; k < kKinds; ++k) {
    if (tally.count[k] > 0)
      found += (found.empty() ? "" : ", ") + std::string(kKindNames[k]) + " " +
               std::to_string(tally.count[k]);
  }
  std::printf(
      "[ crash    ] %s: seeds %llu to %llu, %d runs, %d killed (under way: %s); recoveries: %d "
      "killed in the open, %d in the close, %d ended; faults: %s\n",
      layout().name, static_cast<unsigned long long>(firstSeed()),
      static_cast<unsigned long long>(firstSeed() + static_cast<uint64_t>(seeds) - 1), tally.runs,
      tally.killed, underWay.c_str(), recoveries_.killedInOpen, recoveries_.killedInClose,
      recoveries_.ended, found.empty() ? "none" : found.c_str());
  for (int k = 0; k < kKinds; ++k) {
    if (tally.count[k] > 0)
      std::printf("[ crash    ]   %s: %s\n", kKindNames[k], tally.example[k].c_str());
  }
  std::fflush(stdout);

  EXPECT_TRUE(found.empty()) << "trials with faults: " << found
                             << " (the first of each kind is printed above; repeat one seed "
                                "with ORVLIB_CRASH_SEED=<seed> ORVLIB_CRASH_TRIALS=5 and "
                                "--gtest_filter=*/"
                             << layout().name << ")";
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, CrashTrials, ::testing::ValuesIn([] {
                           std::vector<const Layout*> layouts;
                           for (const Layout& layout : kLayouts) layouts.push_back(&layout);
                           return layouts;
                         }()),
                         [](const ::testing::TestParamInfo<const Layout*>& layout) {
                           return std::string(layout.param->name);
                         });

}  // namespace
