// A header block of many variable-length texts, filled by name as an import of many files
// fills it: the directory of N texts, the new container, then one write per text. Beside
// the same work done with plain standard containers: the names in a hash map, the texts
// appended to one buffer. And the same of names chosen to collide under the unkeyed hash
// the directory's name index once had, beside ordinary names.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/bench_support.h"

namespace {

using bench::require;

constexpr int64_t kTextCounts[] = {1000, 10000, 100000};
constexpr int64_t kCraftedCount = 100000;

struct Texts {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// Names of one length and values of 8 to 47 characters, as the file names, comments and
// dates of an import are.
Texts textsOf(int64_t count) {
  Texts texts;
  for (int64_t i = 0; i < count; ++i) {
    texts.names.push_back("Item" + std::to_string(1000000 + i));
    texts.values.push_back("run_" + std::to_string(i) +
                           std::string(static_cast<size_t>(i * 7 % 40), 'x'));
  }
  return texts;
}

// The hash of the standard library over a name as orvlib holds it (each byte widened to 16
// bits by sign extension), folded to 32 bits: what the name index took before it was keyed.
uint32_t unkeyedHash(const std::string& name) {
  std::u16string wide;
  for (const char c : name) wide += static_cast<char16_t>(static_cast<signed char>(c));
  const std::string_view bytes(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
  const uint64_t hash = std::hash<std::string_view>{}(bytes);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// textsOf's values under names of the same length whose unkeyed hashes fall in the first
// 1,024 of 262,144 slots, and so in one run of neighbours in every table a directory of up
// to 131,072 names has. Found once, by trying names in turn.
const Texts& craftedTexts() {
  static const Texts texts = [] {
    Texts crafted = textsOf(kCraftedCount);
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_.";
    std::string name = "Item";
    size_t found = 0;
    for (uint64_t n = 0; found < crafted.names.size(); ++n) {
      name.resize(4);  // "Item"
      for (uint64_t rest = n, k = 0; k < 7; rest /= 64, ++k) name += digits[rest % 64];
      if ((unkeyedHash(name) & 0x3FFFF) < 1024) crafted.names[found++] = name;
    }
    return crafted;
  }();
  return texts;
}

DataDirectory* textDirectory(const Texts& texts) {
  DataDirectory* directory = orv_createDataDirectory(0);
  for (const std::string& name : texts.names) {
    DataDescriptor* d = orv_createDataDescriptor(name.c_str(), 1);
    require(d != nullptr, "orv_createDataDescriptor");
    require(orv_setAxisType(d, 0, TYPE_ASCII_STRING) == 0, "orv_setAxisType");
    require(orv_addEntry(directory, d) == 0, "orv_addEntry");
  }
  return directory;
}

void writeAll(OrvFile* file, const Texts& texts) {
  DataBlock* block = orv_getHeaderDataBlock(file);
  for (size_t i = 0; i < texts.names.size(); ++i) {
    require(orv_writeAsciiString(block, texts.names[i].c_str(), texts.values[i].c_str()) == 0,
            "orv_writeAsciiString");
  }
}

// With `writesOnly`, the directory and the new container are made outside the timing.
void headerTexts(benchmark::State& state, bool writesOnly, const Texts& texts) {
  const std::string path = bench::scratchFile("texts.orv");
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      if (!writesOnly) state.ResumeTiming();
      OrvFile* file =
          orv_create(path.c_str(), "Bench", "orvlib benchmarks", "Texts", textDirectory(texts),
                     bench::spectrumDirectory(16), 1, bench::kRecordFields);
      require(file != bench::kFailedHandle, "orv_create");
      if (writesOnly) state.ResumeTiming();
      writeAll(file, texts);
      state.PauseTiming();
      require(orv_close(file) == 0, "orv_close");
      state.ResumeTiming();
    }
  });
  bench::removeFile(path);
}

void rawTexts(benchmark::State& state) {
  const Texts texts = textsOf(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, size_t> index;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < texts.names.size(); ++i) index.emplace(texts.names[i], i);
    for (size_t i = 0; i < texts.names.size(); ++i) {
      const std::string& value = texts.values[index.find(texts.names[i])->second];
      bytes.insert(bytes.end(), value.begin(), value.end());
      bytes.push_back(0);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}

void registerAll() {
  for (const int64_t count : kTextCounts) {
    const auto add = [count](const char* name, auto function) {
      return benchmark::RegisterBenchmark(name, function)
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("header_texts", [](benchmark::State& s) { headerTexts(s, false, textsOf(s.range(0))); });
    add("header_text_writes",
        [](benchmark::State& s) { headerTexts(s, true, textsOf(s.range(0))); });
    add("raw_texts", rawTexts);
  }
  benchmark::RegisterBenchmark("header_texts_crafted",
                               [](benchmark::State& s) { headerTexts(s, false, craftedTexts()); })
      ->Arg(kCraftedCount)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
