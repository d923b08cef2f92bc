/*
 * Checks the DataDirectory as an ordered list of descriptors: its stored form, its lookups by name
 * and index, and its ownership of entries. The stored form is a magic number and a count, followed
 * by one record per descriptor. Most tests go through stored() and readBack(), which write a
 * directory to bytes and parse them again, while StoredBytes builds malformed input that a
 * directory would not write itself.
 */
#include "data/data_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/type_codes.h"
#include "io/data_stream.h"
#include "io/machine_code.h"
#include "support/descriptors.h"
#include "support/expect_failure.h"

namespace orv {
namespace {

using test::item;
using test::throwsWith;
using Bytes = std::vector<uint8_t>;

WideString text(const char* s) { return WideString::fromCString(s); }

Bytes stored(const DataDirectory& directory) {
  // The buffer has exactly storedSize() bytes: a size that is too small makes write() run out of
  // room, and one that is too large leaves bytes remaining.
  Bytes bytes(static_cast<size_t>(directory.storedSize()));
  auto out = OutputDataStream::createOutputDataStream(MACHINE_CODE_INTEL,
                                                      bytes.empty() ? nullptr : bytes.data(),
                                                      static_cast<int32_t>(bytes.size()));
  directory.write(*out);
  EXPECT_EQ(out->remaining(), 0) << "storedSize must be exact";
  return bytes;
}

std::unique_ptr<DataDirectory> readBack(const Bytes& bytes) {
  auto in = InputDataStream::createInputDataStream(MACHINE_CODE_INTEL, bytes.data(),
                                                   static_cast<int32_t>(bytes.size()));
  return DataDirectory::read(*in);
}

std::unique_ptr<DataDescriptor> spectrum() {
  auto d = std::make_unique<DataDescriptor>(text("Spc"), 2);
  d->setAxisType(0, TYPE_FLOAT);
  d->setAxisNPts(0, 1);
  d->setAxisName(0, text("I"));
  d->setAxisUnits(0, text("ct"));
  d->setAxisName(1, text("x"));
  d->setAxisType(1, TYPE_DOUBLE);
  d->setAxisNPts(1, 16);
  // The minimum lies above the maximum; a descending axis has to survive storing as it is.
  d->setAxisMinValue(1, 400.0);
  d->setAxisMaxValue(1, -900.5);
  return d;
}

TEST(DataDirectory, EmptyDirectoryStoresAsMagicAndZero) {
  DataDirectory empty;
  EXPECT_EQ(stored(empty), (Bytes{0x40, 0x69, 0x72, 0x30, 0, 0, 0, 0}));
  EXPECT_EQ(empty.dataSize(), 0);
}

TEST(DataDirectory, RecordSizeCountsNamesAndAxesInUse) {
  DataDirectory directory;
  directory.addEntry(spectrum());
  // The name takes 4 + 6 bytes, nbrDim and the prefix flag 2 + 2. Axis 0 takes 6 for its name, 8
  // for its units and 22 for type, points and limits; axis 1 takes 6 + 4 + 22. That is 14 + 36 +
  // 32 = 82, and the directory adds 8 for magic and count.
  EXPECT_EQ(directory.getDataDescriptor(0).storedSize(), 82);
  EXPECT_EQ(directory.storedSize(), 90);
}

TEST(DataDirectory, StoredFormReadsBackEqualByteForByte) {
  DataDirectory directory;
  directory.addEntry(spectrum());
  directory.addEntry(item("Comment\xE9", TYPE_ASCII_STRING, 0));
  auto prefixed = item("Blob", TYPE_BYTE);
  prefixed->setSizePrefixed(1);
  directory.addEntry(std::move(prefixed));

  const Bytes first = stored(directory);
  auto back = readBack(first);
  // Writing the copy again and comparing bytes covers all stored fields at once; values that are
  // not stored, such as nbrPoints, need their own checks below.
  EXPECT_EQ(stored(*back), first);
  ASSERT_EQ(back->nbrEntries(), 3);
  const DataDescriptor& s = back->getDataDescriptor(0);
  EXPECT_EQ(s.nbrPoints(), 16) << "nbrPoints is rebuilt on reading";
  EXPECT_EQ(s.axisMaxValue(1), -900.5);
  EXPECT_TRUE(s.axisUnits(0).equals(text("ct")));
  EXPECT_TRUE(back->getDataDescriptor(1).name().equals(text("Comment\xE9")));
  EXPECT_TRUE(back->hasVariableSize());
  EXPECT_FALSE(back->factoryOwned());
}

TEST(DataDirectory, VariableSizeFollowsStringsAndPrefixes) {
  DataDirectory fixed;
  // A text with a set length has a fixed size; a length of 0 makes it variable, as in the loop
  // below.
  fixed.addEntry(item("Fixed", TYPE_STRING, 8));
  fixed.addEntry(item("Gain", TYPE_DOUBLE));
  EXPECT_FALSE(fixed.hasVariableSize());

  for (int32_t type : {TYPE_STRING, TYPE_ASCII_STRING}) {
    DataDirectory variable;
    variable.addEntry(item("Text", type, 0));
    EXPECT_TRUE(variable.hasVariableSize()) << type;
  }
}

TEST(DataDirectory, LookupsFindTheFirstOfExactlyThatName) {
  DataDirectory directory;
  directory.addEntry(item("Gain", TYPE_DOUBLE));
  directory.addEntry(item("gain", TYPE_INT));
  directory.addEntry(item("Gain", TYPE_INT));
  EXPECT_EQ(directory.getParamIndex(text("Gain")), 0);
  EXPECT_EQ(directory.getParamIndex(text("gain")), 1);
  EXPECT_EQ(directory.getParamIndex(text("Offset")), -1);
  // A missing name gives null, whereas a bad index throws.
  EXPECT_EQ(directory.getDataDescriptor(text("Offset")), nullptr);
  EXPECT_EQ(directory.getDataDescriptor(text("Gain"))->axisType(0), TYPE_DOUBLE);
  EXPECT_THROW(directory.getDataDescriptor(3), IndexOutOfBoundsException);
  EXPECT_THROW(directory.getDataDescriptor(-1), IndexOutOfBoundsException);
}

// Every name repeats, in a scrambled order, and the index grows many times on the way;
// each lookup gives what a scan from the first entry gives, also after a read-back.
TEST(DataDirectory, LookupsInALargeDirectoryMatchAScanFromTheFirstEntry) {
  constexpr int kNames = 1000;
  DataDirectory directory;
  std::vector<std::string> names;
  for (int i = 0; i < 3 * kNames; ++i) {
    // 7919 shares no factor with 1000, so each run of 1000 entries uses every name once: n0, n919,
    // n838 and so on. Each name therefore stands at three indexes, and the lowest must win.
    names.push_back("n" + std::to_string(i * 7919 % kNames));
    directory.addEntry(item(names.back().c_str(), i % 2 == 0 ? TYPE_INT : TYPE_DOUBLE));
  }
  names.push_back("n\xE9");
  directory.addEntry(item(names.back().c_str(), TYPE_BYTE));
  // The reference result: a plain search from the front.
  const auto scan = [&names](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int32_t>(i);
    return int32_t{-1};
  };
  // Near misses by case, leading zero, trailing blank, length and character. All are absent except
  // n\xE9, the last entry; n\x69 differs from it in the top bit alone.
  std::vector<std::string> queries = {"n", "N1",   "n01",   "n1 ",  "n1000",
                                      "",  "\xE9", "n\xE9", "n\x69"};
  for (int k = 0; k < kNames; ++k) queries.push_back("n" + std::to_string(k));

  const std::unique_ptr<DataDirectory> readBackDirectory = readBack(stored(directory));
  for (const DataDirectory* d : {&directory, readBackDirectory.get()}) {
    for (const std::string& query : queries) {
      const int32_t expected = scan(query);
      ASSERT_EQ(d->getParamIndex(text(query.c_str())), expected) << query;
      const DataDescriptor* found = d->getDataDescriptor(text(query.c_str()));
      // Compares addresses, since three entries share each name and an equal name would not show
      // which one was found.
      ASSERT_EQ(found, expected < 0 ? nullptr : &d->getDataDescriptor(expected)) << query;
    }
  }
}

TEST(DataDirectory, ADescriptorJoinsOneDirectoryOnly) {
  DataDirectory first, second;
  // Released to a raw pointer so that the same descriptor can be offered more than once.
  DataDescriptor* d = item("Gain", TYPE_DOUBLE).release();
  first.addEntry(d);
  EXPECT_THROW(second.addEntry(d), IllegalArgumentException);
  EXPECT_THROW(first.addEntry(d), IllegalArgumentException);
  EXPECT_THROW(first.addEntry(static_cast<DataDescriptor*>(nullptr)), IllegalArgumentException);
  EXPECT_EQ(first.nbrEntries(), 1);
  EXPECT_EQ(second.nbrEntries(), 0);
}

// Builds stored directory bytes by hand.
class StoredBytes {
 public:
  StoredBytes& i32(int32_t v) { return raw(&v, 4); }
  StoredBytes& i16(int16_t v) { return raw(&v, 2); }
  StoredBytes& f64(double v) { return raw(&v, 8); }
  // Stored as a 32-bit character count and one 16-bit unit per character, so "a" becomes 01 00 00
  // 00 61 00.
  StoredBytes& str(const char* s) {
    i32(static_cast<int32_t>(std::strlen(s)));
    for (const char* p = s; *p; ++p) i16(*p);
    return *this;
  }
  // Field order matters: name, empty units, type, points, then minimum and maximum. With an empty
  // name this is 30 bytes.
  StoredBytes& axis(const char* name, int16_t type, int32_t nPts) {
    return str(name).str("").i16(type).i32(nPts).f64(0).f64(0);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  // Copies the value in the byte order of the host, which matches the stored form on a
  // little-endian machine.
  StoredBytes& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  Bytes bytes_;
};

TEST(DataDirectory, HostileStoredFormsFailCleanly) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // Each message shows which check stopped the reading. The huge count fails at the name length of
  // the first record, hence readInt. With nbrDim 5 one axis is supplied, so the refusal has to
  // come before a second axis is read, or a bounds error would appear instead. The last case ends
  // where the units of its axis should begin.
  const Case cases[] = {
      {"wrong magic", StoredBytes().i32(0x30726941).i32(0).bytes(),
       "IOException --> Invalid magicNumber"},
      {"huge count, no records",
       StoredBytes().i32(DataDirectory::kMagicNumber).i32(INT32_MAX).bytes(),
       "IndexOutOfBoundsException --> IntelInputDataStream.readInt"},
      {"name longer than the bytes",
       StoredBytes().i32(DataDirectory::kMagicNumber).i32(1).i32(1000000).bytes(),
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},
      {"negative name length",
       StoredBytes().i32(DataDirectory::kMagicNumber).i32(1).i32(-2).bytes(),
       "IndexOutOfBoundsException --> IntelInputDataStream::readChars"},
      {"empty name",
       StoredBytes()
           .i32(DataDirectory::kMagicNumber)
           .i32(1)
           .str("")
           .i16(1)
           .i16(0)
           .axis("", 8, 1)
           .bytes(),
       "IlegalArgumentException --> name"},
      {"nbrDim 5",
       StoredBytes()
           .i32(DataDirectory::kMagicNumber)
           .i32(1)
           .str("a")
           .i16(5)
           .i16(0)
           .axis("", 8, 1)
           .bytes(),
       "IlegalArgumentException --> nbrDim"},
      {"negative points",
       StoredBytes()
           .i32(DataDirectory::kMagicNumber)
           .i32(1)
           .str("a")
           .i16(1)
           .i16(0)
           .axis("", 8, -4)
           .bytes(),
       "IlegalArgumentException --> nPts"},
      {"record cut short",
       StoredBytes().i32(DataDirectory::kMagicNumber).i32(1).str("a").i16(1).i16(0).str("").bytes(),
       "IndexOutOfBoundsException --> IntelInputDataStream.readInt"},
  };
  for (const Case& c : cases) {
    // The cases throw different exception types, so they are caught by a common one and told apart
    // by message.
    EXPECT_TRUE(throwsWith<OrvException>([&] { readBack(c.bytes); }, c.message)) << c.what;
  }
}

TEST(DataDirectory, ZeroOrNegativeCountReadsAsEmpty) {
  // A negative count is no error, unlike a negative name length: no records are read.
  for (int32_t count : {0, -3}) {
    auto directory = readBack(StoredBytes().i32(DataDirectory::kMagicNumber).i32(count).bytes());
    EXPECT_EQ(directory->nbrEntries(), 0);
  }
}

}  // namespace
}  // namespace orv
