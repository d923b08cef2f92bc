#pragma once

// The work of a crash trial, shared by the writer program that does it and the harness that
// kills it: layouts, scenarios as lists of steps, the content every step writes, and the
// state a container holds after any prefix of the steps. Everything derives from the step
// itself, so both sides agree without talking. Only the C interface is used here.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "orvlib.h"

namespace crash {

inline ::OrvFile* const kFailedHandle = reinterpret_cast<::OrvFile*>(~uintptr_t{0});

// ---- Layouts ----

struct Layout {
  const char* name;
  int flags;
  bool variable;  // a "Label" of variable length in front of the spectrum
  // Whether records prove themselves (checksum, size or fixed size, tValue in the record or
  // in a table), so that every reported append can be kept.
  bool selfDescribing;
};

inline constexpr Layout kLayouts[] = {
    {"table", FLAG_TVALUE_TABLE, false, false},
    {"all_fields",
     FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC |
         FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE,
     false, true},
    {"variable", FLAG_VARIABLE_SIZE | FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, true, true},
};

inline const Layout* findLayout(std::string_view name) {
  for (const Layout& layout : kLayouts) {
    if (name == layout.name) return &layout;
  }
  return nullptr;
}

// ---- Content: a key names what a record holds ----

// 64 floats (256 bytes) per spectrum. A key is a generation (prepared, appended, rewritten)
// over the index the subfile was first written at; float 0 holds it exactly, the others a
// hash of it (below 2^24, exact as floats), so that a record read back names its key.
inline constexpr int kPoints = 64;
inline constexpr int32_t kGenerationShift = 20;
inline constexpr int32_t kPrepared = 0, kAppended = 1, kRewritten = 2;
inline int32_t makeKey(int32_t generation, int32_t index) {
  return (generation << kGenerationShift) | index;
}
inline int32_t keyIndex(int32_t key) { return key & ((1 << kGenerationShift) - 1); }

inline float spectrumValue(int32_t key, int k) {
  if (k == 0) return static_cast<float>(key);
  uint32_t x = static_cast<uint32_t>(key) * 0x9E3779B1u + static_cast<uint32_t>(k) * 0x85EBCA77u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<float>(x & 0xFFFFFFu);
}

// Its length follows the index alone, so that a rewrite keeps the record's size.
inline std::string label(int32_t key) {
  const int32_t index = keyIndex(key);
  std::string text(static_cast<size_t>(4 + index % 29), ' ');
  for (size_t j = 0; j < text.size(); ++j)
    text[j] = static_cast<char>('a' + (key + static_cast<int32_t>(j)) % 26);
  return text;
}

inline double tValueOf(int32_t index) { return 1000.0 + index; }
inline double rewrittenTValueOf(int32_t index) { return 1000.25 + index; }  // order kept

// The header block: a double "Gain" and a variable 8-bit "Note", both set by a header step.
inline double gainOf(int32_t setting) { return 1.5 * setting; }
inline std::string noteOf(int32_t setting) {
  return "setting " + std::to_string(setting) + std::string(static_cast<size_t>(12 * setting), 'n');
}

inline DataDirectory* headerDirectory() {
  DataDirectory* directory = orv_createDataDirectory(0);
  DataDescriptor* gain = orv_createDataDescriptor("Gain", 1);
  orv_setAxisType(gain, 0, TYPE_DOUBLE);
  orv_setAxisNPts(gain, 0, 1);
  orv_addEntry(directory, gain);
  DataDescriptor* note = orv_createDataDescriptor("Note", 1);
  orv_setAxisType(note, 0, TYPE_ASCII_STRING);
  orv_addEntry(directory, note);
  return directory;
}

inline DataDirectory* subfileDirectory(const Layout& layout) {
  DataDirectory* directory = orv_createDataDirectory(0);
  if (layout.variable) {
    DataDescriptor* text = orv_createDataDescriptor("Label", 1);
    orv_setAxisType(text, 0, TYPE_ASCII_STRING);
    orv_addEntry(directory, text);
  }
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, kPoints);
  orv_setAxisMinValue(spectrum, 1, 400.0);
  orv_setAxisMaxValue(spectrum, 1, 4000.0);
  orv_addEntry(directory, spectrum);
  return directory;
}

inline constexpr const char* kDataOrigin = "crash trials";
inline constexpr const char* kApplication = "orvlib_crash_writer";
inline constexpr const char* kDescription = "killed at a random moment";

// ---- Steps ----

enum class Op { kCreate, kOpen, kHeader, kAppend, kRewrite, kDelete, kKeep, kClose };

struct Step {
  Op op;
  int32_t first =
      0;  // subfile index; the range's first for a delete or keep; the setting of a header step
  int32_t last = 0;  // the range's last
  double tValue = 0.0;
  int32_t key = 0;
};

inline const char* opName(Op op) {
  switch (op) {
    case Op::kCreate:
      return "create";
    case Op::kOpen:
      return "open";
    case Op::kHeader:
      return "header";
    case Op::kAppend:
      return "append";
    case Op::kRewrite:
      return "rewrite";
    case Op::kDelete:
      return "delete";
    case Op::kKeep:
      return "keep";
    case Op::kClose:
      return "close";
  }
  return "?";
}

// ---- Scenarios ----

enum class Window {
  kWork,   // kill moments spread over all the work
  kClose,  // spread over the close, from the moment the last step before it was reported
};

struct Scenario {
  const char* name;
  int32_t prepared;  // subfiles of the closed container it starts from; 0: it creates one
  Window window;
};

// Delete and keep start from a container large enough that moving its records takes a few
// milliseconds.
inline constexpr Scenario kScenarios[] = {
    {"create", 0, Window::kWork},     {"append", 2000, Window::kWork},
    {"rewrite", 2000, Window::kWork}, {"delete", 30000, Window::kWork},
    {"keep", 30000, Window::kWork},   {"close", 2000, Window::kClose},
};

inline const Scenario* findScenario(std::string_view name) {
  for (const Scenario& scenario : kScenarios) {
    if (name == scenario.name) return &scenario;
  }
  return nullptr;
}

inline constexpr int32_t kAppends = 300;
inline constexpr int32_t kRewrites = 50;

inline void appendSteps(std::vector<Step>& steps, int32_t from, int32_t count, int32_t generation) {
  for (int32_t i = from; i < from + count; ++i) {
    steps.push_back({Op::kAppend, i, i, tValueOf(i), makeKey(generation, i)});
  }
}

// How the prepared container is made: created, set up, filled and closed.
inline std::vector<Step> preparationSteps(int32_t count) {
  std::vector<Step> steps{{Op::kCreate}, {Op::kHeader, 1}};
  appendSteps(steps, 0, count, kPrepared);
  steps.push_back({Op::kClose});
  return steps;
}

inline std::vector<Step> scenarioSteps(const Scenario& scenario) {
  const int32_t n = scenario.prepared;
  const std::string_view name = scenario.name;
  std::vector<Step> steps{{n == 0 ? Op::kCreate : Op::kOpen}, {Op::kHeader, 2}};
  if (name == "create" || name == "append" || name == "close") {
    appendSteps(steps, n, kAppends, kAppended);
  } else if (name == "rewrite") {
    for (int32_t j = 0; j < kRewrites; ++j) {
      const int32_t i = 7 + j * (n / kRewrites);
      steps.push_back({Op::kRewrite, i, i, rewrittenTValueOf(i), makeKey(kRewritten, i)});
    }
  } else if (name == "delete") {
    steps.push_back({Op::kDelete, 5, 5 + n / 10 - 1});
  } else if (name == "keep") {
    steps.push_back({Op::kKeep, n / 4, 3 * n / 4 - 1});
  }
  steps.push_back({Op::kClose});
  return steps;
}

// ---- The state of a container ----

struct SubfileState {
  double tValue;
  int32_t key;  // or one of the marks below, which no step writes
  bool operator==(const SubfileState&) const = default;
};
inline constexpr int32_t kForeignContent = -1;  // content that no key gives
inline constexpr int32_t kUnreadable = -2;      // reading it failed
inline constexpr int32_t kTValueDisagrees =
    -3;  // orv_getTValue differs from what the read returned

struct ContainerState {
  bool exists = false;
  double gain = 0.0;
  std::string note;
  std::vector<SubfileState> subfiles;
  bool operator==(const ContainerState&) const = default;
};

inline void apply(ContainerState& state, const Step& step) {
  switch (step.op) {
    case Op::kCreate:
      state = ContainerState{};
      state.exists = true;
      break;
    case Op::kOpen:
    case Op::kClose:
      break;
    case Op::kHeader:
      state.gain = gainOf(step.first);
      state.note = noteOf(step.first);
      break;
    case Op::kAppend:
      state.subfiles.push_back({step.tValue, step.key});
      break;
    case Op::kRewrite:
      state.subfiles.at(static_cast<size_t>(step.first)) = {step.tValue, step.key};
      break;
    case Op::kDelete:
      state.subfiles.erase(state.subfiles.begin() + step.first,
                           state.subfiles.begin() + step.last + 1);
      break;
    case Op::kKeep:
      state.subfiles = std::vector<SubfileState>(state.subfiles.begin() + step.first,
                                                 state.subfiles.begin() + step.last + 1);
      break;
  }
}

// The state a scenario starts from: none, or the prepared container's.
inline ContainerState initialState(const Scenario& scenario) {
  ContainerState state;
  if (scenario.prepared > 0) {
    for (const Step& step : preparationSteps(scenario.prepared)) apply(state, step);
  }
  return state;
}

// ---- Doing a step through the C interface ----

inline bool fillSubfile(::OrvFile* file, const Layout& layout, int32_t key) {
  DataBlock* block = orv_getSubfileDataBlock(file);
  if (block == nullptr) return false;
  if (layout.variable && orv_writeAsciiString(block, "Label", label(key).c_str()) != 0)
    return false;
  float values[kPoints];
  for (int k = 0; k < kPoints; ++k) values[k] = spectrumValue(key, k);
  return orv_writeParam(block, "Spectrum", 0, values, kPoints) == 0;
}

// One step on `file` (replaced by a create or open, and by kFailedHandle after a close);
// whether it returned success.
inline bool perform(::OrvFile*& file, const char* path, const Layout& layout, const Step& step) {
  switch (step.op) {
    case Op::kCreate:
      file = orv_create(path, kDataOrigin, kApplication, kDescription, headerDirectory(),
                        subfileDirectory(layout), 1000, layout.flags);
      return file != kFailedHandle;
    case Op::kOpen:
      file = orv_open(path, "rw");
      return file != kFailedHandle;
    case Op::kHeader: {
      DataBlock* block = orv_getHeaderDataBlock(file);
      if (block == reinterpret_cast<DataBlock*>(kFailedHandle)) return false;
      const double gain = gainOf(step.first);
      return orv_writeParam(block, "Gain", 0, &gain, 1) == 0 &&
             orv_writeAsciiString(block, "Note", noteOf(step.first).c_str()) == 0;
    }
    case Op::kAppend:
    case Op::kRewrite:
      return fillSubfile(file, layout, step.key) &&
             orv_writeSubfile(file, step.first, step.tValue) == 0;
    case Op::kDelete:
      return orv_deleteSubfiles(file, step.first, step.last) == 0;
    case Op::kKeep:
      return orv_keepSubfiles(file, step.first, step.last) == 0;
    case Op::kClose:
      if (orv_close(file) != 0) return false;
      file = kFailedHandle;
      return true;
  }
  return false;
}

// ---- The progress file ----

// A record of fixed width per step that returned success, "%7d %20lld\n": the step number and
// the time it returned, in nanoseconds of std::chrono::steady_clock (one clock for every
// process of the machine). A first record with step -1 marks the start of the work. Fixed
// widths let the harness watch the file's size; a record cut short by a kill does not count.
inline constexpr int kRecordWidth = 29;
inline constexpr int32_t kStartStep = -1;

}  // namespace crash
