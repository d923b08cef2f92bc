// The directory's name index under names chosen to collide, and the keyed hash it takes.
#include "data/name_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
namespace {

std::u16string charsOf(const std::vector<uint8_t>& bytes) {  // little-endian pairs
  std::u16string chars;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    chars += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return chars;
}

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

uint64_t sipHashOf(const HashKey& key, const std::u16string& chars) {
  return sipHash24(key, reinterpret_cast<const uint16_t*>(chars.data()), chars.size());
}

// The reference outputs of SipHash-2-4 (for key 00..0F and messages 00, 01, ..., those of the
// algorithm's authors), over every length of the last block and more than one block.
TEST(KeyedHash, GivesSipHash24OfTheCharactersBytes) {
  const HashKey reference{0x0706050403020100, 0x0F0E0D0C0B0A0908};
  const HashKey other{0x8796a5b4c3d2e1f0, 0x0f1e2d3c4b5a6978};
  struct Case {
    HashKey key;
    std::vector<uint8_t> bytes;
    uint64_t hash;
  };
  const Case cases[] = {
      {reference, counting(0), 0x726fdb47dd0e0e31},
      {reference, counting(2), 0x0d6c8009d9a94f5a},
      {reference, counting(6), 0xcbc9466e58fee3ce},
      {reference, counting(8), 0x93f5f5799a932462},
      {reference, counting(14), 0xf723ca908e7af2ee},
      {reference, counting(16), 0x3f2acc7f57c29bdb},
      {reference, counting(30), 0xad87a3535c49ef28},
      {reference, counting(62), 0xe51b38608ef25f57},
      {reference, counting(64), 0xacd2c40b8502cad8},
      // Characters with their top bits set, under a key of high bytes.
      {other, {0xE9, 0x00, 0xFF, 0xFF, 0x41, 0xFF, 0x00, 0xDC}, 0x5c4f2225ac394c8c},
      {other, {0xE9, 0x00, 0xFF, 0xFF, 0x41, 0xFF}, 0x0035059b51c6bda9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sipHashOf(c.key, charsOf(c.bytes)), c.hash) << c.bytes.size() << " bytes";
  }
}

// The hash the index had before it was keyed (the standard library's, folded to 32 bits):
// anyone can compute it, and so choose names that collide under it.
uint32_t unkeyedHash(const std::u16string& name) {
  const std::string_view bytes(reinterpret_cast<const char*>(name.data()), 2 * name.size());
  const uint64_t hash = std::hash<std::string_view>{}(bytes);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

constexpr uint32_t kSlots = 65536;  // more than the tables below grow to

// `count` names whose `hash` puts them in the first (or last) 256 of kSlots slots, and so
// in one run of neighbours in every table up to that size. Of 16-bit characters, some past
// 8 bits.
std::vector<std::u16string> clusteredNames(
    const std::function<uint32_t(const std::u16string&)>& hash, size_t count, bool atTheEnd) {
  std::u16string digits = u"abcdefghijklmnopqrstuvwxyz\u00E9\u03A9\uFF41\u0141\u0100";
  digits += char16_t{0xDC80};  // a lone surrogate (any 16 bits make a name); 32 digits
  std::vector<std::u16string> names;
  std::u16string name = u"k";
  for (uint64_t n = 0; names.size() < count; ++n) {
    name.resize(1);  // "k"
    for (uint64_t rest = n; rest != 0; rest /= 32) name += digits[rest % 32];
    const uint32_t slot = hash(name) & (kSlots - 1);
    if (atTheEnd ? slot >= kSlots - 256 : slot < 256) names.push_back(name);
  }
  return names;
}

// Adding and finding names that collide gives exactly what a scan of the entries gives: the
// first entry of a repeated name, -1 for a name not there, characters compared in full 16
// bits; with any key.
TEST(NameIndex, NamesChosenToCollideAreFoundAsAScanFindsThem) {
  const HashKey known{0x243f6a8885a308d3, 0x13198a2e03707344};
  struct Case {
    const char* what;
    std::optional<HashKey> key;  // none: the process's
    std::function<uint32_t(const std::u16string&)> clusteredBy;
    size_t count;
    bool atTheEnd;
  };
  const Case cases[] = {
      {"colliding under the unkeyed hash", std::nullopt, unkeyedHash, 20000, false},
      {"colliding under the unkeyed hash, a known key", known, unkeyedHash, 20000, false},
      // Long runs under the index's own hash (which take n * n steps, so fewer names),
      // wrapping past the table's end, and pairs of names with equal stored hashes.
      {"colliding under the key, which is known", known,
       [&known](const std::u16string& name) {
         return static_cast<uint32_t>(sipHashOf(known, name));
       },
       2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::u16string> names = clusteredNames(c.clusteredBy, c.count, c.atTheEnd);
    std::vector<std::u16string> added = names;
    for (size_t i = 0; i < names.size(); i += 7) added.push_back(names[i]);  // repeats
    NameIndex index = c.key ? NameIndex(*c.key) : NameIndex();
    NameIndex::Entries entries;
    std::map<std::u16string, int32_t> first;
    for (const std::u16string& name : added) {
      const auto entry = static_cast<int32_t>(entries.size());
      entries.push_back(std::make_unique<DataDescriptor>(
          WideString(reinterpret_cast<const uint16_t*>(name.data()),
                     static_cast<int32_t>(name.size())),
          1));
      index.reserve(entry + 1);
      index.add(entries, entry);
      first.emplace(name, entry);
    }
    std::vector<std::u16string> queries = {u"", u"k", u"K"};
    for (const std::u16string& name : names) {
      queries.push_back(name);
      std::u16string other = name;
      other.back() = static_cast<char16_t>(other.back() ^ 0x0100);  // the low byte alike
      queries.push_back(other);
      queries.push_back(name.substr(0, name.size() - 1));
    }
    for (const std::u16string& query : queries) {
      const auto at = first.find(query);
      const int32_t expected = at == first.end() ? -1 : at->second;
      const WideString name(reinterpret_cast<const uint16_t*>(query.data()),
                            static_cast<int32_t>(query.size()));
      ASSERT_EQ(index.find(entries, name), expected) << query.size() << " characters";
    }
  }
}

}  // namespace
}  // namespace orv
