// Crash trials: a writer process does one scenario on a container and is killed at a random
// moment; the next open of the container must find the state of some prefix of the steps
// the writer did (never data of another subfile, a wrong tValue or a wrong count), never
// less than its last successful close, and, where records describe themselves, every
// append that was reported. Each combination of scenario and layout runs its trials with
// kill moments spread over the work, repeatably drawn and placed by the writer's own
// progress records, and prints what it found. ORVLIB_CRASH_TRIALS sets the trials per
// combination for a longer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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

// Trials per combination: CRASH_TRIALS from the build (a process start costs about a second
// under Wine), or ORVLIB_CRASH_TRIALS from the environment.
int trialCount() {
  if (const char* text = std::getenv("ORVLIB_CRASH_TRIALS")) return std::max(1, std::atoi(text));
  return CRASH_TRIALS;
}

// ---- Reading a container back through the C interface ----

struct Observation {
  std::string mode;   // "rw" or "r" as it opened, empty when neither did
  std::string fault;  // what is not the writer's in fields no step changes
  bool closeFailed = false;
  ContainerState state;
  bool sameAs(const Observation& other) const {
    return mode.empty() == other.mode.empty() && fault == other.fault && state == other.state;
  }
};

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

// Opens read-write, and read-only when that fails, reads the header and every subfile, and
// closes.
Observation observe(const std::string& path, const Layout& layout) {
  Observation seen;
  ::OrvFile* file = orv_open(path.c_str(), "rw");
  seen.mode = "rw";
  if (file == kFailedHandle) {
    file = orv_open(path.c_str(), "r");
    seen.mode = "r";
  }
  if (file == kFailedHandle) {
    seen.mode.clear();
    return seen;
  }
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
  if (orv_close(file) != 0) seen.closeFailed = orv_close(file) != 0;
  return seen;
}

std::string describe(const SubfileState& s) {
  std::ostringstream out;
  out << "(tValue " << s.tValue << ", ";
  switch (s.key) {
    case kForeignContent:
      out << "content of no subfile written";
      break;
    case kUnreadable:
      out << "unreadable";
      break;
    case kTValueDisagrees:
      out << "orv_getTValue disagrees";
      break;
    default:
      out << "content of key " << (s.key >> kGenerationShift) << ":" << keyIndex(s.key);
  }
  out << ")";
  return out.str();
}

// How `seen` differs from `model`: the subfiles that differ, the first of them, the count
// and the header block.
std::string difference(const ContainerState& seen, const ContainerState& model) {
  if (seen.exists != model.exists)
    return seen.exists ? "a container where none was made" : "no container";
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
  if (differing > 1) parts.back() += " (" + std::to_string(differing) + " subfiles differ)";
  if (seen.subfiles.size() != model.subfiles.size()) {
    parts.push_back(std::to_string(seen.subfiles.size()) + " subfiles where " +
                    std::to_string(model.subfiles.size()));
  }
  if (seen.gain != model.gain || seen.note != model.note) parts.push_back("another header block");
  if (parts.empty()) return "the same";
  std::string text = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) text += ", " + parts[k];
  return text;
}

// ---- Scoring a trial ----

struct Outcome {
  int reported = 0;  // steps the writer reported
  ChildProcess::Ending ending{};
  Observation first, second;
};

struct Score {
  int matched = -1;  // the longest prefix of steps whose state the first open found
  bool openFailed = false, wrongData = false, lostCommitted = false, lostAppends = false,
       changedOnReopen = false;
  bool clean() const {
    return !openFailed && !wrongData && !lostCommitted && !lostAppends && !changedOnReopen;
  }
};

class Model {
 public:
  explicit Model(const Scenario& scenario)
      : scenario_(scenario), steps_(scenarioSteps(scenario)), initial_(initialState(scenario)) {}

  int size() const { return static_cast<int>(steps_.size()); }

  ContainerState stateAfter(int prefix) const {
    ContainerState state = initial_;
    for (int k = 0; k < prefix; ++k) apply(state, steps_[static_cast<size_t>(k)]);
    return state;
  }

  Score score(const Outcome& outcome) const {
    Score score;
    const Observation& seen = outcome.first;
    const bool opened = !seen.mode.empty();
    if (seen.fault.empty()) {
      ContainerState state = initial_;
      if (seen.state == state) score.matched = 0;
      for (int k = 0; k < size(); ++k) {
        apply(state, steps_[static_cast<size_t>(k)]);
        if (seen.state == state) score.matched = k + 1;
      }
    }
    score.openFailed = !opened && (scenario_.prepared > 0 || outcome.reported > 0);
    score.wrongData = opened && score.matched < 0;
    if (!score.wrongData) {
      score.lostCommitted = score.matched < committed(outcome);
      score.lostAppends = lastAppend(outcome) > 0 && score.matched < lastAppend(outcome);
    }
    score.changedOnReopen = !seen.sameAs(outcome.second);
    return score;
  }

  // What the reported steps oblige, as the prefixes that end with them: the last close (the
  // prepared container counts as closed; a reported create as one too, so that the container
  // must open from then on), and every reported append.
  int committed(const Outcome& outcome) const {
    return std::max(lastOf(Op::kClose, outcome.reported), lastOf(Op::kCreate, outcome.reported));
  }
  int lastAppend(const Outcome& outcome) const { return lastOf(Op::kAppend, outcome.reported); }

  std::string explain(const Outcome& outcome, const Score& score) const {
    const Observation& seen = outcome.first;
    std::ostringstream out;
    out << outcome.reported << " of " << size() << " steps reported; ";
    if (seen.mode.empty()) {
      out << "no open succeeded";
    } else {
      out << "opened \"" << seen.mode << "\" with " << seen.state.subfiles.size() << " subfiles";
    }
    if (!seen.fault.empty()) out << ", not the writer's:" << seen.fault;
    if (score.matched >= 0) {
      out << ", the state after " << score.matched << " steps";
    } else if (!seen.mode.empty()) {
      out << ", the state of no prefix; against the last close: "
          << difference(seen.state, stateAfter(committed(outcome)))
          << "; against the reported steps: "
          << difference(seen.state, stateAfter(outcome.reported));
    }
    if (score.changedOnReopen) {
      out << "; opened again: "
          << (outcome.second.mode.empty() ? "no open succeeded"
                                          : difference(outcome.second.state, seen.state));
    }
    if (seen.closeFailed) out << "; closing it failed";
    return out.str();
  }

 private:
  int lastOf(Op op, int reported) const {
    int prefix = 0;
    for (int k = 0; k < reported; ++k) {
      if (steps_[static_cast<size_t>(k)].op == op) prefix = k + 1;
    }
    return prefix;
  }

  const Scenario& scenario_;
  std::vector<Step> steps_;
  ContainerState initial_;
};

// ---- Running the writer ----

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
  std::vector<int64_t> nanos;  // per reported step, since the start
  int reported() const { return static_cast<int>(nanos.size()); }
};

// The records that are whole and in order; the start record is not counted as a step.
Progress readProgress(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Progress progress;
  for (size_t at = 0; at + kRecordWidth <= bytes.size(); at += kRecordWidth) {
    const std::optional<Record> record = parseRecord(bytes.data() + at);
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
// it. It is placed from the last step reported before it in the trial itself, so that it
// keeps its place in the work although the work's speed varies from run to run.
struct KillMoment {
  int64_t at;
  int records;  // the records up to the last step before it (the start record counts)
};

KillMoment momentAt(const std::vector<int64_t>& nanos, int64_t at) {
  int steps = 0;
  while (steps < static_cast<int>(nanos.size()) && nanos[static_cast<size_t>(steps)] <= at) ++steps;
  return {at, 1 + steps};
}

// How often the harness looks at the progress file. It sleeps between looks, so that a
// writer sharing its processor runs, and is woken (and takes the processor) at each look.
constexpr auto kLook = std::chrono::microseconds(50);

struct Combination {
  const Scenario* scenario;
  const Layout* layout;
  int ordinal;
};

// Names the combination in test listings (ctest shows it beside each test's name).
void PrintTo(const Combination& combination, std::ostream* out) {
  *out << combination.scenario->name << "/" << combination.layout->name;
}

std::vector<Combination> everyCombination() {
  std::vector<Combination> all;
  for (const Scenario& scenario : kScenarios) {
    for (const Layout& layout : kLayouts)
      all.push_back({&scenario, &layout, static_cast<int>(all.size())});
  }
  return all;
}

class CrashTrials : public ::testing::TestWithParam<Combination> {
 protected:
  const Scenario& scenario() const { return *GetParam().scenario; }
  const Layout& layout() const { return *GetParam().layout; }

  void makePrepared() {
    ::OrvFile* file = kFailedHandle;
    for (const Step& step : preparationSteps(scenario().prepared)) {
      ASSERT_TRUE(perform(file, prepared.c_str(), layout(), step))
          << "preparing: " << opName(step.op);
    }
  }

  // One run of the writer on a fresh copy of the prepared container, killed at `moment` (or
  // left to its end), then the container opened twice.
  Outcome run(const std::vector<int64_t>& nanos, const KillMoment* moment) {
    resetTrialFolder();
    Outcome outcome;
    {
      ChildProcess writer(writerProgram, {scenario().name, layout().name, container, progressFile});
      if (moment != nullptr) killAt(writer, nanos, *moment);
      outcome.ending = writer.wait();
    }
    outcome.reported = readProgress(progressFile).reported();
    outcome.first = observe(container, layout());
    outcome.second = observe(container, layout());
    return outcome;
  }

  // The trial folder holds the prepared container and nothing else (no journal, no progress
  // of the trial before), or nothing for a create. The container of the trial before is
  // written over where it lies: replacing it would free and allocate its blocks again, and
  // on a busy file system that can stall for a long time.
  void resetTrialFolder() {
    std::filesystem::create_directories(trialFolder);
    for (const auto& entry : std::filesystem::directory_iterator(trialFolder)) {
      if (scenario().prepared == 0 || entry.path() != std::filesystem::path(container)) {
        std::filesystem::remove_all(entry.path());
      }
    }
    if (scenario().prepared == 0) return;
    {
      std::fstream out(container, std::ios::in | std::ios::out | std::ios::binary);
      if (!out.is_open()) out.open(container, std::ios::out | std::ios::binary);
      out.write(reinterpret_cast<const char*>(preparedBytes.data()),
                static_cast<std::streamsize>(preparedBytes.size()));
      if (!out.flush()) throw std::runtime_error("cannot write " + container);
    }
    std::filesystem::resize_file(container, preparedBytes.size());
  }

  // Each look takes the last record there is up to the one the moment is placed from, and
  // reckons the moment from it; once that is the record itself, or the moment is less than a
  // look away, it sleeps until the moment and kills.
  void killAt(ChildProcess& writer, const std::vector<int64_t>& nanos, const KillMoment& moment) {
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
          writer.kill();
          return;
        }
      }
      if (!writer.running()) return;
      if (Clock::now() > limit)
        throw std::runtime_error("the writer did not reach the kill moment in 60 s");
      orv::test::sleepUntil(Clock::now() + kLook);
    }
  }

  TempFolder folder;
  std::string prepared = folder.path("prepared.orv");
  std::vector<uint8_t> preparedBytes;
  std::string trialFolder = folder.path("trial");
  std::string container = (std::filesystem::path(trialFolder) / "container.orv").string();
  std::string progressFile = (std::filesystem::path(trialFolder) / "progress").string();
  std::filesystem::path writerProgram = orv::test::programBesideThisOne("orvlib_crash_writer");
};

struct Tally {
  int trials = 0, before = 0, within = 0, after = 0;
  int openFailed = 0, wrongData = 0, lostCommitted = 0, lostAppends = 0, changedOnReopen = 0,
      closeFailed = 0;
  int uncleanAfterEnd = 0;  // trials whose writer ran to its end and that did not score clean
  bool shown[6] = {};
  std::vector<std::string> examples;
};
constexpr const char* kFaultNames[] = {"wrong data",  "lost committed",    "lost reported appends",
                                       "open failed", "changed on reopen", "close failed"};

TEST_P(CrashTrials, NextOpenFindsAPrefixOfTheReportedSteps) {
  if (scenario().prepared > 0) {
    makePrepared();
    if (HasFatalFailure()) return;
    preparedBytes = test_support::readBytes(prepared);
  }
  const Model model(scenario());
  const int n = model.size();

  // Runs to their end measure the work (the median of three, one when the trials are few),
  // and must score clean: a completed close is sound.
  const int trials = trialCount();
  std::vector<Progress> timings;
  for (int k = 0; k < (trials >= 10 ? 3 : 1); ++k) {
    const Outcome full = run({}, nullptr);
    ASSERT_FALSE(full.ending.killed);
    ASSERT_EQ(full.ending.exitCode, 0) << "the writer failed on its own";
    const Score fullScore = model.score(full);
    ASSERT_TRUE(fullScore.clean()) << "a run to its end: " << model.explain(full, fullScore);
    timings.push_back(readProgress(progressFile));
    ASSERT_EQ(timings.back().reported(), n);
  }
  std::sort(timings.begin(), timings.end(),
            [](const Progress& a, const Progress& b) { return a.nanos.back() < b.nanos.back(); });
  const std::vector<int64_t>& nanos = timings[timings.size() / 2].nanos;
  // The window: all the work, or the close, from the report of the step before it.
  const int64_t from = scenario().window == Window::kClose ? nanos[static_cast<size_t>(n) - 2] : 0;
  const int64_t span = nanos.back() - from;

  // Kill moments spread evenly over the window, drawn the same from run to run.
  std::mt19937 random(static_cast<uint32_t>(4242 + GetParam().ordinal));
  std::uniform_int_distribution<int64_t> moments(from, nanos.back());
  const int beforeWindow = scenario().window == Window::kClose ? n - 1 : 1;
  Tally tally;
  for (int trial = 0; trial < trials; ++trial) {
    const int64_t at = moments(random);
    const KillMoment moment = momentAt(nanos, at);
    const Outcome outcome = run(nanos, &moment);
    if (!outcome.ending.killed && outcome.ending.exitCode != 0) {
      ADD_FAILURE() << "trial " << trial << ": the writer failed on its own, exit status "
                    << outcome.ending.exitCode;
    }
    const Score score = model.score(outcome);
    ++tally.trials;
    if (outcome.reported == n) {
      ++tally.after;
    } else if (outcome.reported < beforeWindow) {
      ++tally.before;
    } else {
      ++tally.within;
    }
    tally.openFailed += score.openFailed;
    tally.wrongData += score.wrongData;
    tally.lostCommitted += score.lostCommitted;
    tally.lostAppends += score.lostAppends;
    tally.changedOnReopen += score.changedOnReopen;
    tally.closeFailed += outcome.first.closeFailed || outcome.second.closeFailed;
    tally.uncleanAfterEnd += outcome.reported == n && !score.clean();
    // The first trial of each kind of fault is shown.
    std::string kinds;
    const bool faults[] = {
        score.wrongData,       score.lostCommitted,
        score.lostAppends,     score.openFailed,
        score.changedOnReopen, outcome.first.closeFailed || outcome.second.closeFailed};
    for (size_t k = 0; k < std::size(faults); ++k) {
      if (faults[k] && !tally.shown[k]) {
        tally.shown[k] = true;
        kinds += std::string(kinds.empty() ? "" : ", ") + kFaultNames[k];
      }
    }
    if (!kinds.empty()) {
      tally.examples.push_back(kinds + ": trial " + std::to_string(trial) + ", killed " +
                               std::to_string((at - from) / 1000) +
                               " us into the window: " + model.explain(outcome, score));
    }
  }

  std::printf(
      "[ crash    ] %s/%s: %d trials, killed %d before, %d within, %d after the %s (%.2f ms): "
      "wrong data %d, "
      "lost committed %d, lost reported appends %d%s, open failed %d, changed on reopen %d\n",
      scenario().name, layout().name, tally.trials, tally.before, tally.within, tally.after,
      scenario().window == Window::kClose ? "close" : "work", static_cast<double>(span) / 1e6,
      tally.wrongData, tally.lostCommitted, tally.lostAppends,
      layout().selfDescribing ? "" : " (not asserted)", tally.openFailed, tally.changedOnReopen);
  for (const std::string& example : tally.examples)
    std::printf("[ crash    ]   %s\n", example.c_str());
  std::fflush(stdout);

  EXPECT_EQ(tally.wrongData, 0) << "trials that read a state no prefix of the steps produced";
  EXPECT_EQ(tally.lostCommitted, 0) << "trials that lost the state of the last close";
  if (layout().selfDescribing) {
    EXPECT_EQ(tally.lostAppends, 0) << "trials that lost a reported append";
  }
  EXPECT_EQ(tally.changedOnReopen, 0)
      << "trials whose second open found another state than the first";
  EXPECT_EQ(tally.closeFailed, 0) << "trials where closing the container after reading it failed";
  EXPECT_EQ(tally.uncleanAfterEnd, 0)
      << "trials whose writer ran to its end and that did not score clean";
}

INSTANTIATE_TEST_SUITE_P(EveryScenarioAndLayout, CrashTrials,
                         ::testing::ValuesIn(everyCombination()),
                         [](const ::testing::TestParamInfo<Combination>& combination) {
                           return std::string(combination.param.scenario->name) + "_" +
                                  combination.param.layout->name;
                         });

}  // namespace
