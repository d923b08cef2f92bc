#pragma once

// The work of a crash trial, shared by the writer program that does it and the harness that
// kills it: layouts, a sequence of calls drawn from a seed, the content every call writes,
// and the state a container holds after any prefix of the calls. Everything derives from the
// seed and the layout, so both sides agree without talking. Only the C interface is used
// here.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "orvlib.h"

namespace crash {

inline ::OrvFile* const kFailedHandle = reinterpret_cast<::OrvFile*>(~uintptr_t{0});

// ---- Random numbers ----

// splitmix64: the same numbers from the same seed with every compiler and standard library
// (the distributions of <random> are not specified bit for bit).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [0, n), n >= 1; the modulo's bias is below 2^-50 for the n used here.
  int32_t below(int32_t n) {
    return static_cast<int32_t>(next() % static_cast<uint64_t>(n < 1 ? 1 : n));
  }
  // In [0, 1), from the top 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  uint64_t state_;
};

// FNV-1a, to mix a name into a seed.
inline uint64_t nameHash(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  return h;
}

// ---- Layouts ----

struct Layout {
  const char* name;
  int flags;
  bool variable;  // a "Label" of variable length in front of the spectrum
};

inline constexpr Layout kLayouts[] = {
    {"table", FLAG_TVALUE_TABLE, false},
    {"all_fields",
     FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC |
         FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE,
     false},
    {"variable", FLAG_VARIABLE_SIZE | FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, true},
};

inline const Layout* findLayout(std::string_view name) {
  for (const Layout& layout : kLayouts) {
    if (name == layout.name) return &layout;
  }
  return nullptr;
}

// ---- Content: a key names what a record holds ----

// 64 floats (256 bytes) per spectrum. A key is a generation (prepared, appended, rewritten)
// over a serial: a prepared subfile's index, or for a record a call writes, 29 times the
// call's position plus a label class. Float 0 holds the key exactly, the others a hash of it
// (below 2^24, exact as floats), so that a record read back names its key and no two
// records written share one.
inline constexpr int kPoints = 64;
inline constexpr int32_t kGenerationShift = 20;
inline constexpr int32_t kPrepared = 0, kAppended = 1, kRewritten = 2;
inline constexpr int32_t kLabelClasses = 29;
inline int32_t makeKey(int32_t generation, int32_t serial) {
  return (generation << kGenerationShift) | serial;
}
inline int32_t keySerial(int32_t key) { return key & ((1 << kGenerationShift) - 1); }
inline int32_t keyGeneration(int32_t key) { return key >> kGenerationShift; }

inline float spectrumValue(int32_t key, int k) {
  if (k == 0) return static_cast<float>(key);
  uint32_t x = static_cast<uint32_t>(key) * 0x9E3779B1u + static_cast<uint32_t>(k) * 0x85EBCA77u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<float>(x & 0xFFFFFFu);
}

// Its length follows the label class (the serial modulo 29) alone: a rewrite keeps the class
// of the record it replaces, and so the record's size.
inline std::string label(int32_t key) {
  std::string text(static_cast<size_t>(4 + keySerial(key) % kLabelClasses), ' ');
  for (size_t j = 0; j < text.size(); ++j)
    text[j] = static_cast<char>('a' + (key + static_cast<int32_t>(j)) % 26);
  return text;
}

// tValues rise with the index whatever was deleted: prepared subfiles from 1000, appends from
// 100000 by call position, a rewrite a little above the tValue it replaces.
inline double preparedTValue(int32_t index) { return 1000.0 + index; }
inline double appendedTValue(int32_t call) { return 100000.0 + call; }
inline double rewrittenTValue(double before, int32_t call) { return before + (call + 1) / 65536.0; }

// The header block: a double "Gain" and a variable 8-bit "Note", both set by a header call
// with its setting (1 for the prepared container, 2 + its position for a call).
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

inline DataDirectory* subfileDirectory(const Layout& layout, int points = kPoints) {
  DataDirectory* directory = orv_createDataDirectory(0);
  if (layout.variable) {
    DataDescriptor* text = orv_createDataDescriptor("Label", 1);
    orv_setAxisType(text, 0, TYPE_ASCII_STRING);
    orv_addEntry(directory, text);
  }
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, points);
  orv_setAxisMinValue(spectrum, 1, 400.0);
  orv_setAxisMaxValue(spectrum, 1, 4000.0);
  orv_addEntry(directory, spectrum);
  return directory;
}

inline constexpr const char* kDataOrigin = "crash trials";
inline constexpr const char* kApplication = "orvlib_crash_writer";
inline constexpr const char* kDescription = "killed at a random moment";

// ---- Calls ----

enum class Op { kCreate, kOpen, kHeader, kAppend, kRewrite, kDelete, kKeep, kClose };

struct Step {
  Op op;
  // The subfile of an append or rewrite; the range's first of a delete or keep; the setting
  // of a header call; the subfiles of the container an open finds first.
  int32_t first = 0;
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

// Whether a call changes the container's file (or its journal), which also makes a header
// block set before it part of the container: a header call alone changes memory.
inline bool writes(Op op) { return op != Op::kHeader; }

// The calls a sequence draws from, as a mask of bits 1 << Op. A sequence always begins with a
// create or an open and ends with a close, and opens again after a close, whatever the mask.
using CallMask = uint32_t;
inline constexpr Op kDrawnOps[] = {Op::kHeader, Op::kAppend, Op::kRewrite,
                                   Op::kDelete, Op::kKeep,   Op::kClose};
inline constexpr CallMask bit(Op op) { return CallMask{1} << static_cast<int>(op); }
inline constexpr CallMask kEveryCall = bit(Op::kHeader) | bit(Op::kAppend) | bit(Op::kRewrite) |
                                       bit(Op::kDelete) | bit(Op::kKeep) | bit(Op::kClose);

// "all", or names joined by commas ("append,close"); 0 for a text that is neither.
inline CallMask parseCalls(std::string_view text) {
  if (text == "all") return kEveryCall;
  CallMask mask = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    CallMask found = 0;
    for (const Op op : kDrawnOps) {
      if (name == opName(op)) found = bit(op);
    }
    if (found == 0) return 0;
    mask |= found;
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return mask;
}

inline std::string callsText(CallMask mask) {
  if (mask == kEveryCall) return "all";
  std::string text;
  for (const Op op : kDrawnOps) {
    if ((mask & bit(op)) == 0) continue;
    if (!text.empty()) text += ',';
    text += opName(op);
  }
  return text;
}

// ---- Sequences ----

// The closed containers a sequence may open first (0: it creates one). The largest makes a
// delete or keep move records for a while.
inline constexpr int32_t kPreparedCounts[] = {0, 6, 150, 2500};

struct Sequence {
  int32_t prepared = 0;
  std::vector<Step> steps;
};

// 5 to 40 calls drawn from the seed and the layout: a create or an open of a prepared
// container, then appends, rewrites, deletes and keeps of ranges, header block settings and
// closes, each close followed by an open ("rw") again, and a close at the end.
inline Sequence makeSequence(uint64_t seed, const Layout& layout, CallMask mask) {
  Random random(seed * 0x9E3779B97F4A7C15ull ^ nameHash(layout.name));
  Sequence sequence;
  sequence.prepared =
      kPreparedCounts[random.below(static_cast<int32_t>(std::size(kPreparedCounts)))];
  const int32_t length = 6 + random.below(35);
  std::vector<Step>& steps = sequence.steps;
  std::vector<int32_t> keys;  // of the subfiles as the calls so far leave them
  std::vector<double> tValues;
  for (int32_t i = 0; i < sequence.prepared; ++i) {
    keys.push_back(makeKey(kPrepared, i));
    tValues.push_back(preparedTValue(i));
  }
  steps.push_back({sequence.prepared == 0 ? Op::kCreate : Op::kOpen, sequence.prepared});
  bool open = true;
  // How often each call is drawn, among those the mask allows and the count permits.
  struct Weight {
    Op op;
    int32_t weight;
  };
  constexpr Weight kWeights[] = {{Op::kAppend, 36}, {Op::kRewrite, 12}, {Op::kDelete, 7},
                                 {Op::kKeep, 6},    {Op::kHeader, 9},   {Op::kClose, 10}};
  while (static_cast<int32_t>(steps.size()) < length - 1) {
    const auto call = static_cast<int32_t>(steps.size());
    if (!open) {
      steps.push_back({Op::kOpen, static_cast<int32_t>(keys.size())});
      open = true;
      continue;
    }
    const auto count = static_cast<int32_t>(keys.size());
    auto drawable = [&](Op op) {
      const bool needsSubfiles = op == Op::kRewrite || op == Op::kDelete || op == Op::kKeep;
      return (mask & bit(op)) != 0 && (count > 0 || !needsSubfiles);
    };
    int32_t total = 0;
    for (const Weight& w : kWeights) total += drawable(w.op) ? w.weight : 0;
    Op op = Op::kClose;  // when the mask leaves nothing to draw
    int32_t pick = random.below(total);
    for (const Weight& w : kWeights) {
      if (!drawable(w.op)) continue;
      if (pick < w.weight) {
        op = w.op;
        break;
      }
      pick -= w.weight;
    }
    Step step{op};
    switch (op) {
      case Op::kAppend:
        step.first = count;
        step.tValue = appendedTValue(call);
        step.key = makeKey(kAppended, call * kLabelClasses + random.below(kLabelClasses));
        keys.push_back(step.key);
        tValues.push_back(step.tValue);
        break;
      case Op::kRewrite: {
        step.first = random.below(count);
        const auto at = static_cast<size_t>(step.first);
        step.tValue = rewrittenTValue(tValues[at], call);
        step.key = makeKey(kRewritten, call * kLabelClasses + keySerial(keys[at]) % kLabelClasses);
        keys[at] = step.key;
        tValues[at] = step.tValue;
        break;
      }
      case Op::kDelete:
      case Op::kKeep: {
        step.first = random.below(count);
        step.last = step.first + random.below(count - step.first);
        const auto from = keys.begin() + step.first, to = keys.begin() + step.last + 1;
        const auto tFrom = tValues.begin() + step.first, tTo = tValues.begin() + step.last + 1;
        if (op == Op::kDelete) {
          keys.erase(from, to);
          tValues.erase(tFrom, tTo);
        } else {
          keys = std::vector<int32_t>(from, to);
          tValues = std::vector<double>(tFrom, tTo);
        }
        break;
      }
      case Op::kHeader:
        step.first = 2 + call;
        break;
      case Op::kClose:
        open = false;
        break;
      case Op::kCreate:
      case Op::kOpen:
        break;
    }
    steps.push_back(step);
  }
  if (open) steps.push_back({Op::kClose});
  return sequence;
}

// How a prepared container is made: created, its header block set, filled and closed.
inline std::vector<Step> preparationSteps(int32_t count) {
  std::vector<Step> steps{{Op::kCreate}, {Op::kHeader, 1}};
  for (int32_t i = 0; i < count; ++i)
    steps.push_back({Op::kAppend, i, i, preparedTValue(i), makeKey(kPrepared, i)});
  steps.push_back({Op::kClose});
  return steps;
}

// ---- The state of a container ----

struct SubfileState {
  double tValue;
  int32_t key;  // or one of the marks below, which no call writes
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

// The state before the first call: none, or the prepared container's.
inline ContainerState initialState(const Sequence& sequence) {
  ContainerState state;
  if (sequence.prepared > 0) {
    for (const Step& step : preparationSteps(sequence.prepared)) apply(state, step);
  }
  return state;
}

// ---- Doing a call through the C interface ----

inline bool fillSubfile(::OrvFile* file, const Layout& layout, int32_t key) {
  DataBlock* block = orv_getSubfileDataBlock(file);
  if (block == nullptr) return false;
  if (layout.variable && orv_writeAsciiString(block, "Label", label(key).c_str()) != 0)
    return false;
  float values[kPoints];
  for (int k = 0; k < kPoints; ++k) values[k] = spectrumValue(key, k);
  return orv_writeParam(block, "Spectrum", 0, values, kPoints) == 0;
}

// One call on `file` (replaced by a create or open, and by kFailedHandle after a close);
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

// A record of fixed width per call that returned success, "%7d %20lld\n": the call's position
// and the time it returned, in nanoseconds of std::chrono::steady_clock (one clock for every
// process of the machine). A first record with -1 marks the start of the work. Fixed widths
// let the harness watch the file's size; a record cut short by a kill does not count.
inline constexpr int kRecordWidth = 29;
inline constexpr int32_t kStartStep = -1;

}  // namespace crash
