// A header block of many items of variable length, written through the C interface in
// different orders and growth steps: containers closed with the same texts hold the same
// bytes, the stored block is the items back to back, and every item reads back before the
// close and after a reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/container_reader.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using orv::test::i32;
using orv::test::i64;

// All loops over items, the expected index of each name and the expected bytes rest on this count.
// It gives 400 doubles among 19600 texts.
constexpr int kItems = 20000;

// Most items are texts, 8-bit and 16-bit ones mixed; every 50th is a double between them.
enum class Kind { kNarrow, kWide, kDouble };

// The directory, the writer, the reader and expectedBlock() all take an item's type from here, so
// they cannot disagree. The double test has to come first: item 99 is a multiple of 3, but 99 % 50
// is 49, so it is a double and not a wide text.
Kind kindOf(int i) {
  if (i % 50 == 49) return Kind::kDouble;
  return i % 3 == 0 ? Kind::kWide : Kind::kNarrow;
}
std::string nameOf(int i) { return "Item" + std::to_string(i); }
// 0 to 30 characters; every 17th text is empty.
std::string finalText(int i) {
  // Empty texts fall on both kinds: item 5 is narrow and still takes one byte for its NUL, item 39
  // is wide and takes four bytes for a count of 0.
  if (i % 17 == 5) return "";
  // Item 30 becomes "t30" and 30 % 23 = 7 times the letter 'a' + 4, so "t30eeeeeee", 10
  // characters.
  return "t" + std::to_string(i) +
         std::string(static_cast<size_t>(i % 23), static_cast<char>('a' + i % 26));
}
// Multiples of one half are exact in binary, so the values can be compared with plain equality
// after a round trip. Item 49 holds 17.5.
double valueOf(int i) { return 0.5 * i - 7.0; }

// Descriptors are added in item order, which gives each item the index that expectFinalItems()
// asks for and the place that expectedBlock() puts it in.
DataDirectory* itemDirectory() {
  DataDirectory* directory = orv_createDataDirectory(0);
  for (int i = 0; i < kItems; ++i) {
    DataDescriptor* d = orv_createDataDescriptor(nameOf(i).c_str(), 1);
    switch (kindOf(i)) {
      case Kind::kNarrow:
        orv_setAxisType(d, 0, TYPE_ASCII_STRING);
        break;
      case Kind::kWide:
        orv_setAxisType(d, 0, TYPE_STRING);
        break;
      case Kind::kDouble:
        orv_setAxisType(d, 0, TYPE_DOUBLE);
        // Only the doubles get a fixed point count; the length of a text item follows from what is
        // written to it.
        orv_setAxisNPts(d, 0, 1);
        break;
    }
    orv_addEntry(directory, d);
  }
  return directory;
}

struct Write {
  int item;
  std::string text;  // unused for a double
};

std::vector<int> inOrder() {
  std::vector<int> order(kItems);
  for (int i = 0; i < kItems; ++i) order[static_cast<size_t>(i)] = i;
  return order;
}

// The generator is made anew with a fixed seed on each call, so two calls give the same
// permutation and a failure can be repeated.
std::vector<int> shuffled() {
  std::vector<int> order = inOrder();
  std::shuffle(order.begin(), order.end(), std::mt19937(20250118));
  return order;
}

std::vector<Write> finalTexts(const std::vector<int>& order) {
  std::vector<Write> writes;
  for (int i : order) writes.push_back({i, finalText(i)});
  return writes;
}

// Ways to reach the same final texts, each moving the items behind a text differently.
struct Pattern {
  const char* what;
  std::vector<Write> (*writes)();
};

// Every pattern has to end with a pass of finalTexts() over all items, since that last pass is
// what makes the results equal. The write lists are built only when a pattern is run.
const Pattern kPatterns[] = {
    {"in order", [] { return finalTexts(inOrder()); }},
    {"in reverse order",
     [] {
       // Going from the last item to the first, each text grows in front of items that already
       // hold their final content.
       std::vector<int> order = inOrder();
       std::reverse(order.begin(), order.end());
       return finalTexts(order);
     }},
    {"shuffled, half of each text first",
     [] {
       std::vector<Write> writes;
       for (int i : shuffled()) {
         const std::string text = finalText(i);
         // Rounds down: the 10 characters of item 30 start as "t30ee", and an empty text stays
         // empty.
         writes.push_back({i, text.substr(0, text.size() / 2)});
       }
       for (Write& w : finalTexts(shuffled())) writes.push_back(std::move(w));
       return writes;
     }},
    {"too long first, then shrunk, emptied and written again",
     [] {
       std::vector<Write> writes;
       // The text of item 30 goes through 50, 3, 0 and then its final 10 characters, so stale
       // bytes from a longer text would show in the comparison.
       for (int i : shuffled()) writes.push_back({i, finalText(i) + std::string(40, 'z')});
       for (int i : inOrder()) writes.push_back({i, finalText(i).substr(0, 3)});
       for (int i : shuffled()) writes.push_back({i, ""});
       for (Write& w : finalTexts(inOrder())) writes.push_back(std::move(w));
       return writes;
     }},
    {"some texts grown a character at a time, in front of the others",
     [] {
       std::vector<Write> writes;
       // Picks 21 items, from 0 to 19940. Item 16949 is among them and is a double, so its writes
       // just repeat the same value.
       for (int i = 0; i < kItems; i += 997) {
         const std::string text = finalText(i) + std::string(60, 'q');
         for (size_t n = 0; n <= text.size(); ++n) writes.push_back({i, text.substr(0, n)});
       }
       for (Write& w : finalTexts(shuffled())) writes.push_back(std::move(w));
       return writes;
     }},
};

// A failed assertion leaves only this function, so the caller's loop goes on with the next write.
// For a double the text is ignored and valueOf() supplies the value.
void apply(DataBlock* block, const Write& w) {
  const std::string name = nameOf(w.item);
  switch (kindOf(w.item)) {
    case Kind::kNarrow:
      ASSERT_EQ(orv_writeAsciiString(block, name.c_str(), w.text.c_str()), 0) << name;
      break;
    case Kind::kWide:
      ASSERT_EQ(orv_writeString(block, name.c_str(), w.text.c_str()), 0) << name;
      break;
    case Kind::kDouble: {
      const double value = valueOf(w.item);
      ASSERT_EQ(orv_writeParam(block, name.c_str(), 0, &value, 1), 0) << name;
      break;
    }
  }
}

// Every item holds its final value, found by its name.
void expectFinalItems(DataBlock* block, const char* what) {
  std::vector<char> buffer(64);
  for (int i = 0; i < kItems; ++i) {
    const std::string name = nameOf(i);
    ASSERT_EQ(orv_getParamIndex(block, name.c_str()), i) << what;
    if (kindOf(i) == Kind::kDouble) {
      double value = 0;
      ASSERT_EQ(orv_readParam(block, name.c_str(), 0, &value, 1), 0) << name << ", " << what;
      ASSERT_EQ(value, valueOf(i)) << name << ", " << what;
      continue;
    }
    // The texts stay below 30 characters, so the limit of 63 cuts none. The string is built from
    // the returned length, which checks the length along with the characters.
    const int length = kindOf(i) == Kind::kWide
                           ? orv_readString(block, name.c_str(), buffer.data(), 63)
                           : orv_readAsciiString(block, name.c_str(), buffer.data(), 63);
    ASSERT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), finalText(i))
        << name << ", " << what;
  }
}

// The header block as the format lays it out: the items back to back, a 16-bit text as
// its count and characters, an 8-bit one with its NUL, a double in 8 bytes.
std::vector<uint8_t> expectedBlock() {
  std::vector<uint8_t> bytes;
  // Writes the lowest byte first: put(3, 4) appends 03 00 00 00.
  const auto put = [&bytes](uint64_t value, int count) {
    for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
  };
  for (int i = 0; i < kItems; ++i) {
    const std::string text = finalText(i);
    switch (kindOf(i)) {
      case Kind::kNarrow:
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        break;
      case Kind::kWide:
        // Item 0, "t0", takes 8 bytes: 02 00 00 00 74 00 30 00.
        put(text.size(), 4);
        for (char c : text) put(static_cast<uint8_t>(c), 2);
        break;
      case Kind::kDouble: {
        const double value = valueOf(i);
        uint64_t bits;
        // Copies the bit pattern instead of converting the number, so 17.5 ends in the bytes 80 31
        // 40.
        std::memcpy(&bits, &value, 8);
        put(bits, 8);
        break;
      }
    }
  }
  return bytes;
}

TEST(HeaderTexts, EveryWayToTheSameTextsStoresTheSameBytes) {
  test_support::TempFolder folder;
  std::vector<uint8_t> reference;
  for (const Pattern& pattern : kPatterns) {
    SCOPED_TRACE(pattern.what);
    const std::string path = folder.path("texts.orv");
    OrvFile* file = orv_create(path.c_str(), "Bench 7", "Acquire 2.1", "Texts", itemDirectory(),
                               subfileDirectory(), 1, FLAG_TVALUE_TABLE);
    ASSERT_NE(file, kFailedHandle);
    DataBlock* block = orv_getHeaderDataBlock(file);
    for (const Write& w : pattern.writes()) apply(block, w);
    expectFinalItems(block, "before the close");
    ASSERT_EQ(orv_close(file), 0);

    const std::vector<uint8_t> bytes = test_support::readBytes(path);
    // Only the first pattern is held against the layout built by hand; the later ones are compared
    // with its whole file, which covers everything outside the header block too.
    if (reference.empty()) {
      reference = bytes;
      const auto at = static_cast<size_t>(i64(bytes, orv::test::kHeaderBlockOffset));
      const auto size = static_cast<size_t>(i32(bytes, orv::test::kHeaderBlockSize));
      const std::vector<uint8_t> expected = expectedBlock();
      ASSERT_EQ(size, expected.size());
      // Keeps the comparison below from reading past the end of the file's bytes.
      ASSERT_LE(at + size, bytes.size());
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + at))
          << "the stored header block";
    } else {
      ASSERT_TRUE(bytes == reference) << "the container's bytes";
    }

    file = orv_open(path.c_str(), "r");
    ASSERT_NE(file, kFailedHandle);
    expectFinalItems(orv_getHeaderDataBlock(file), "after a reopen");
    ASSERT_EQ(orv_close(file), 0);
    // The next pattern creates its container under the same path and should start without a file
    // there.
    std::remove(path.c_str());
  }
}

}  // namespace
