#pragma once

// The starting points of the journal fuzz target, shared with make_seeds, which writes them
// out as its seeds: in three record layouts, a closed container and a fixed session of calls
// on it, with the files a writer killed after some of those calls leaves (the container and
// its journal), and the state after every prefix of the calls.
//
// Every record says which call wrote it: its spectrum holds a key (float 0, the others derived
// from it) and, in the variable layout, a label made from the key. The header block holds a
// setting: a "Gain" and a "Note" of a length that grows with it.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/crash_scenarios.h"
#include "support/memory_file.h"

namespace journal_fuzz {

using Bytes = std::vector<uint8_t>;

// The layouts of the crash trials: a table alone, every record field, variable records.
using crash::Layout;
using crash::kLayouts;
inline constexpr int kLayoutCount = 3;

enum class Op { kAppend, kRewrite, kHeader, kDelete, kKeep };

struct Call {
  Op op;
  int32_t first = 0;  // the subfile rewritten (-1: the last), a range's first, a setting
  int32_t last = 0;   // a range's last
};

// On a closed container of kPrepared subfiles. A header call changes the block in memory; the
// journal has it with the next call that writes.
inline constexpr int32_t kPrepared = 5;
inline constexpr Call kSession[] = {
    {Op::kAppend},       {Op::kAppend},    {Op::kRewrite, 2}, {Op::kHeader, 2},   {Op::kAppend},
    {Op::kDelete, 1, 2}, {Op::kAppend},    {Op::kHeader, 3},  {Op::kRewrite, 0},  {Op::kKeep, 1, 4},
    {Op::kAppend},       {Op::kHeader, 4}, {Op::kAppend},     {Op::kRewrite, -1}, {Op::kAppend},
};
inline constexpr int kCalls = static_cast<int>(sizeof kSession / sizeof kSession[0]);

// After how many calls a writer is killed; none right after a header call, whose change is
// then in memory alone. In order.
inline constexpr int kCrashPoints[] = {1, 3, 5, 6, 9, 10, 13, 15};
inline constexpr int kCrashPointCount = static_cast<int>(sizeof kCrashPoints / sizeof(int));

// ---- What the records and the header block hold ----

inline constexpr int kPoints = 16;
inline constexpr int32_t kFirstCallKey = 7 * 15;  // keys below are the prepared subfiles'
inline constexpr int32_t kGarbled = -1;           // a record that names no key
inline constexpr int32_t kUnread = -2;            // a record that could not be read

// A key's class (key mod 7) sets its label's length: a rewrite keeps the class of the record
// it replaces, and so its size.
inline int32_t preparedKey(int32_t index) { return index; }
inline int32_t callKey(int call, int32_t labelClass) { return 7 * (15 + call) + labelClass; }
inline bool isPrepared(int32_t key) { return key >= 0 && key < kFirstCallKey; }

inline float point(int32_t key, int k) { return static_cast<float>(k == 0 ? key : key * 31 + k); }
inline std::string label(int32_t key) {
  std::string text(static_cast<size_t>(1 + 3 * (key % 7)), ' ');
  for (size_t j = 0; j < text.size(); ++j) text[j] = static_cast<char>('a' + (key + j) % 26);
  return text;
}

inline double gainOf(int32_t setting) { return 1.5 * setting; }
inline std::string noteOf(int32_t setting) {
  return "setting " + std::to_string(setting) + std::string(static_cast<size_t>(9 * setting), 'n');
}

inline double preparedTValue(int32_t index) { return 1000.0 + index; }
inline double appendedTValue(int call) { return 2000.0 + call; }
inline double rewrittenTValue(double before, int call) { return before + (call + 1) / 64.0; }

// ---- The model ----

struct Subfile {
  double tValue;
  int32_t key;
};
struct State {
  int32_t setting = 1;
  std::vector<Subfile> subfiles;
};

// The state after each prefix of the session: element i after its first i calls.
inline std::vector<State> modelStates() {
  std::vector<State> states(1);
  for (int32_t i = 0; i < kPrepared; ++i)
    states[0].subfiles.push_back({preparedTValue(i), preparedKey(i)});
  for (int c = 0; c < kCalls; ++c) {
    State s = states.back();
    const Call& call = kSession[c];
    std::vector<Subfile>& f = s.subfiles;
    switch (call.op) {
      case Op::kAppend:
        f.push_back({appendedTValue(c), callKey(c, c % 7)});
        break;
      case Op::kRewrite: {
        Subfile& old = f[static_cast<size_t>(call.first < 0 ? f.size() - 1 : call.first)];
        old = {rewrittenTValue(old.tValue, c), callKey(c, old.key % 7)};
        break;
      }
      case Op::kHeader:
        s.setting = call.first;
        break;
      case Op::kDelete:
        f.erase(f.begin() + call.first, f.begin() + call.last + 1);
        break;
      case Op::kKeep:
        f = std::vector<Subfile>(f.begin() + call.first, f.begin() + call.last + 1);
        break;
    }
    states.push_back(std::move(s));
  }
  return states;
}

// A removal commits what came before it: a crash keeps at least that much.
inline bool commits(const Call& call) { return call.op == Op::kDelete || call.op == Op::kKeep; }

// ---- Through the C interface ----

[[noreturn]] inline void setupFailed(const char* what) {
  std::fprintf(stderr, "journal session: %s\n", what);
  std::abort();
}

inline ::OrvFile* handle(orv::OrvFile& container) {
  return reinterpret_cast<::OrvFile*>(&container);
}

inline void writeRecord(::OrvFile* file, const Layout& layout, int32_t index, double tValue,
                        int32_t key) {
  DataBlock* block = orv_getSubfileDataBlock(file);
  if (layout.variable && orv_writeAsciiString(block, "Label", label(key).c_str()) != 0)
    setupFailed("label");
  float values[kPoints];
  for (int k = 0; k < kPoints; ++k) values[k] = point(key, k);
  if (orv_writeParam(block, "Spectrum", 0, values, kPoints) != 0) setupFailed("spectrum");
  if (orv_writeSubfile(file, index, tValue) != 0) setupFailed("writeSubfile");
}

inline void writeSetting(::OrvFile* file, int32_t setting) {
  DataBlock* block = orv_getHeaderDataBlock(file);
  const double gain = gainOf(setting);
  if (orv_writeParam(block, "Gain", 0, &gain, 1) != 0 ||
      orv_writeAsciiString(block, "Note", noteOf(setting).c_str()) != 0)
    setupFailed("header block");
}

// What a record read back names: its key, kGarbled when its values name none, kUnread when
// it could not be read.
inline int32_t keyOfRecord(::OrvFile* file, const Layout& layout) {
  DataBlock* block = orv_getSubfileDataBlock(file);
  float values[kPoints];
  if (orv_readParam(block, "Spectrum", 0, values, kPoints) != 0) return kGarbled;
  const float first = values[0];
  if (!(first >= 0.0f && first < 1e6f) || first != static_cast<float>(static_cast<int32_t>(first)))
    return kGarbled;
  const auto key = static_cast<int32_t>(first);
  for (int k = 1; k < kPoints; ++k) {
    if (values[k] != point(key, k)) return kGarbled;
  }
  if (layout.variable) {
    char text[64];
    const int length = orv_readAsciiString(block, "Label", text, 63);
    if (length < 0 || length > 63 || label(key) != std::string(text, static_cast<size_t>(length)))
      return kGarbled;
  }
  return key;
}

// The header block's setting, or kGarbled.
inline int32_t settingOf(::OrvFile* file) {
  DataBlock* block = orv_getHeaderDataBlock(file);
  double gain = 0.0;
  if (orv_readParam(block, "Gain", 0, &gain, 1) != 0) return kGarbled;
  const double setting = gain / 1.5;
  if (!(setting >= 0.0 && setting < 1000.0) || setting != static_cast<int32_t>(setting))
    return kGarbled;
  char text[256];
  const int length = orv_readAsciiString(block, "Note", text, 255);
  const auto s = static_cast<int32_t>(setting);
  if (length < 0 || length > 255 || noteOf(s) != std::string(text, static_cast<size_t>(length)))
    return kGarbled;
  return s;
}

// ---- The files a killed writer leaves ----

struct Crash {
  int calls = 0;  // made before the writer was killed
  Bytes container, journal;
  std::vector<int64_t> journalAfter;  // the journal's length after each of those calls
};

struct LayoutFiles {
  std::string name, journalName;
  Bytes closed;                // the container before the session
  std::vector<Crash> crashes;  // one per crash point
};

// In layout `layout`, on `disk`: the closed container, then the session in one writer, the
// files taken as they are after each crash point. The writer's close at the end must give
// the model's last state, or the model is wrong. The disk is left with the closed container
// put back under the same name (the same file, which its journals name) and no journal.
inline LayoutFiles makeFiles(orv::test::MemoryDisk& disk, const Layout& layout) {
  LayoutFiles files;
  files.name = std::string(layout.name) + ".orv";
  files.journalName = files.name + "-journal";
  const char* name = files.name.c_str();
  {
    orv::OrvFile container(disk.fileSystem());
    container.create(name, orv::WideString::fromCString("journal fuzzing"),
                     orv::WideString::fromCString("orvlib_journal_fuzzer"),
                     orv::WideString::fromCString("a session cut short"),
                     reinterpret_cast<orv::DataDirectory*>(crash::headerDirectory()),
                     reinterpret_cast<orv::DataDirectory*>(
                         crash::subfileDirectory(layout, kPoints)),
                     4,
                     layout.flags);
    writeSetting(handle(container), 1);
    for (int32_t i = 0; i < kPrepared; ++i)
      writeRecord(handle(container), layout, i, preparedTValue(i), preparedKey(i));
    container.close();
  }
  files.closed = *disk.find(files.name);

  const std::vector<State> model = modelStates();
  std::vector<int64_t> journalAfter;
  {
    orv::OrvFile writer(disk.fileSystem());
    writer.open(name, "rw");
    ::OrvFile* file = handle(writer);
    int crash = 0;
    for (int c = 0; c < kCalls; ++c) {
      const Call& call = kSession[c];
      const State& before = model[static_cast<size_t>(c)];
      const auto count = static_cast<int32_t>(before.subfiles.size());
      switch (call.op) {
        case Op::kAppend:
          writeRecord(file, layout, count, appendedTValue(c), callKey(c, c % 7));
          break;
        case Op::kRewrite: {
          const int32_t index = call.first < 0 ? count - 1 : call.first;
          const Subfile& old = before.subfiles[static_cast<size_t>(index)];
          if (orv_readSubfile(file, index) == -DBL_MAX) setupFailed("readSubfile");
          writeRecord(file, layout, index, rewrittenTValue(old.tValue, c), callKey(c, old.key % 7));
          break;
        }
        case Op::kHeader:
          writeSetting(file, call.first);
          break;
        case Op::kDelete:
          if (orv_deleteSubfiles(file, call.first, call.last) != 0) setupFailed("delete");
          break;
        case Op::kKeep:
          if (orv_keepSubfiles(file, call.first, call.last) != 0) setupFailed("keep");
          break;
      }
      const Bytes* journal = disk.find(files.journalName);
      journalAfter.push_back(journal ? static_cast<int64_t>(journal->size()) : 0);
      if (crash < kCrashPointCount && kCrashPoints[crash] == c + 1) {
        if (journal == nullptr) setupFailed("no journal");
        Crash taken;
        taken.calls = c + 1;
        taken.container = *disk.find(files.name);
        taken.journal = *journal;
        taken.journalAfter = journalAfter;
        files.crashes.push_back(std::move(taken));
        ++crash;
      }
    }
    writer.close();
  }
  // The model checked against what the writer's close leaves.
  {
    orv::OrvFile reader(disk.fileSystem());
    reader.open(name, "r");
    ::OrvFile* file = handle(reader);
    const State& last = model.back();
    if (orv_getNumberOfSubfiles(file) != static_cast<int>(last.subfiles.size()))
      setupFailed("the model's count");
    if (settingOf(file) != last.setting) setupFailed("the model's header block");
    for (size_t i = 0; i < last.subfiles.size(); ++i) {
      const auto index = static_cast<int>(i);
      if (orv_readSubfile(file, index) != last.subfiles[i].tValue ||
          keyOfRecord(file, layout) != last.subfiles[i].key)
        setupFailed("the model's subfiles");
    }
    reader.close();
  }
  disk.put(files.name, files.closed);
  return files;
}

}  // namespace journal_fuzz
