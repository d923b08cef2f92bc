// verify on sound containers and on containers damaged in one place each: the exit status
// and the fault it names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "support/containers.h"
#include "support/files.h"

namespace orvtool::test {
namespace {

// Default container: 3 fixed-size records of 24 header bytes and 20 data bytes from 504.
constexpr size_t kRecord = 44;
// Offsets within a record, whose header is tag, tValue and size field; the data follow at 24.
// Record 1 starts at 504 + 44 = 548, so its size field lies at 568 and its data at 572.
constexpr size_t kTagAt = 8, kTValueAt = 12, kSizeAt = 20, kDataAt = 24;
size_t record(int i) { return kFirstRecord + i * kRecord; }

// The header directory stored compressed, as the format allows (orvlib never writes it so).
void compressHeaderDirectory(std::vector<uint8_t>& image) {
  // Taken from the image's own header, so the function works wherever the directory lies. Both
  // values are read before anything moves.
  const size_t start = positionAt(image, kHeaderDirectoryOffsetAt, 8);
  const size_t size = positionAt(image, kHeaderDirectorySizeAt, 4);
  // compressBound gives the room zlib may need at worst; compress2 then overwrites packedSize with
  // the length really used, and only that much of the buffer is copied below.
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  // A failed ASSERT leaves this function only, not the calling test. The image is assigned at the
  // very end, so it would then still be the uncompressed one.
  ASSERT_EQ(
      compress2(packed.data(), &packedSize, image.data() + start, static_cast<uLong>(size), 9),
      Z_OK);
  // The stored region is the uncompressed length in 4 bytes, then the zlib stream. The cases on a
  // compressed directory's length change these 4 bytes.
  std::vector<uint8_t> region(4);
  store(region, 0, size, 4);
  region.insert(region.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  // Signed, because the region may shrink or grow: the 4-byte length and zlib's own framing can
  // outweigh the saving on a short directory.
  const int64_t delta = static_cast<int64_t>(region.size()) - static_cast<int64_t>(size);
  std::vector<uint8_t> rebuilt(image.begin(), image.begin() + static_cast<long>(start));
  rebuilt.insert(rebuilt.end(), region.begin(), region.end());
  rebuilt.insert(rebuilt.end(), image.begin() + static_cast<long>(start + size), image.end());
  store(rebuilt, kFlagsAt, loadAt(rebuilt, kFlagsAt, 4) | FLAG_COMPRESSED_DIRECTORY, 4);
  store(rebuilt, kHeaderDirectorySizeAt, region.size(), 4);
  // The offsets of the subfile directory and of the header block, which lie behind the header
  // directory and so move by the same number of bytes.
  for (size_t offset : {size_t{448}, size_t{456}})
    store(rebuilt, offset, loadAt(rebuilt, offset, 8) + delta, 8);
  // Checksums come last, once the flags, the size and the offsets have their final values;
  // repaired earlier they would be stale.
  fixHeaderChecksum(rebuilt);
  fixDirectoryChecksum(rebuilt);
  image = rebuilt;
}

// Stores the largest 64-bit offset in the header field at `at`.
std::function<void(std::vector<uint8_t>&)> atRangeEnd(size_t at) {
  // Captures `at` by value: the closure is kept in the case table and runs long after atRangeEnd
  // has returned.
  return [at](std::vector<uint8_t>& b) {
    store(b, at, uint64_t{INT64_MAX}, 8);
    fixHeaderChecksum(b);
  };
}

// The bit pattern of a double, for store, which writes integers. memcpy copies the representation
// without converting the number or breaking the aliasing rules.
uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Entry i of the default container's tValue column (after its three offsets).
size_t tableTValue(const std::vector<uint8_t>& image, int i) {
  // The 24 is three offsets of 8 bytes, so this holds for containers of three subfiles only. Entry
  // 1 lies 32 bytes into the table.
  return positionAt(image, kTableOffsetAt, 8) + 24 + 8 * i;
}

// Entry i of the offset column.
size_t tableOffset(const std::vector<uint8_t>& image, int i) {
  return positionAt(image, kTableOffsetAt, 8) + 8 * i;
}

// One byte more in the header block than its items take.
void padHeaderBlock(std::vector<uint8_t>& image) {
  constexpr size_t kBlockSizeAt = 488;
  // Inserted before the last 8 bytes of the file, which thus stay last. The size field grows by
  // the same one byte, so the file's length still agrees with its regions and the surplus shows up
  // only when the items are counted.
  image.insert(image.end() - 8, 0);
  store(image, kBlockSizeAt, loadAt(image, kBlockSizeAt, 4) + 1, 4);
  fixHeaderChecksum(image);
  fixDirectoryChecksum(image);
}

// One row of the table: a container is built from the recipe, damaged in memory and verified. A
// new fault needs only a new row.
struct Case {
  const char* name;
  ContainerRecipe recipe;
  // Changes the image in place and may alter its length. Where a checksum covers the changed bytes
  // and is not itself the expected fault, it has to be repaired here, or verify names the checksum
  // first.
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* fault;  // nullptr: sound
};

const ContainerRecipe kFixed{};
// Two records of 79 bytes each, 24 of header and 55 of data (16 + 32 + 7 with the NUL), running
// from 504 to 662.
const ContainerRecipe kVariable{2, 4, true, true};
// Variable records of 55 bytes (4 floats, 4 doubles, "note i"), found by their size fields
// alone, or by the offset column alone.
const ContainerRecipe kSizeFieldsOnly{2, 4, true, true,
                                      FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM |
                                          FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_SIZE |
                                          FLAG_SUBFILE_TVALUE};
// Without any subfile header flag a record is its data alone, so record 0 runs from 504 to 559 and
// nothing but the table tells where record 1 starts.
const ContainerRecipe kOffsetsOnly{2, 4, true, true, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE};

// The table edits below repair no checksum, and the fault expected of them is still the table's
// own. Edits of the header, the directories or a record are followed by the matching repair,
// except where the checksum or an earlier check is the expected fault.
const Case kCases[] = {
    {"sound fixed size", kFixed, [](auto&) {}, nullptr},
    {"sound variable size", kVariable, [](auto&) {}, nullptr},
    {"sound with a compressed header directory", kFixed, compressHeaderDirectory, nullptr},
    {"shorter than a header", kFixed, [](auto& b) { b.resize(100); },
     "the file is 100 bytes, shorter than the 504-byte header"},
    {"a header byte", kFixed, [](auto& b) { b[40] ^= 1; }, "header checksum"},
    {"the signature", kFixed,
     [](auto& b) {
       // With the checksum repaired the header is consistent again, and only its text is wrong.
       b[0] = 'X';
       fixHeaderChecksum(b);
     },
     "the signature is not \"Tavik File v1.0\""},
    {"the machine code", kFixed,
     [](auto& b) {
       b[422] = 1;
       fixHeaderChecksum(b);
     },
     "machine code 1"},
    {"the subfile count", kFixed,
     [](auto& b) {
       // One subfile more than the container holds. An entry takes 16 bytes, an offset and a
       // tValue, so 3 give the 48 present and 4 would need 64.
       store(b, kNbrSubfilesAt, 4, 4);
       fixHeaderChecksum(b);
     },
     "the subfile table holds 48 bytes; 4 subfiles need 64"},
    {"the table offset", kFixed,
     [](auto& b) {
       // Only the offset moves, the table's bytes stay. The mismatch shows where the next region
       // begins, so the fault names the header data directory and not the table.
       store(b, kTableOffsetAt, loadAt(b, kTableOffsetAt, 8) + 8, 8);
       fixHeaderChecksum(b);
     },
     "the header data directory starts at"},
    // Offsets at the end of the 64-bit range: no region's end may be summed from them.
    {"a header directory offset at the range's end", kFixed, atRangeEnd(kHeaderDirectoryOffsetAt),
     "the header data directory starts at 9223372036854775807"},
    {"a subfile directory offset at the range's end", kFixed, atRangeEnd(448),
     "the subfile data directory starts at 9223372036854775807"},
    {"a header block offset at the range's end", kFixed, atRangeEnd(456),
     "the header data block starts at 9223372036854775807"},
    {"a table offset at the range's end", kFixed, atRangeEnd(kTableOffsetAt),
     "the subfile table offset 9223372036854775807 lies outside the file"},
    {"one byte more", kFixed, [](auto& b) { b.push_back(0); },
     "the file is 1064 bytes, its regions end at 1063"},
    {"one byte less", kFixed, [](auto& b) { b.pop_back(); },
     "the file is 1062 bytes, its regions end at 1063"},
    {"a directory byte", kFixed,
     [](auto& b) { b[positionAt(b, kHeaderDirectoryOffsetAt, 8) + 12] ^= 1; },
     "directory region checksum"},
    {"the directory magic", kFixed,
     [](auto& b) {
       // Clears one byte of the directory's magic number; the repaired region checksum lets verify
       // get as far as reading it.
       b[positionAt(b, kHeaderDirectoryOffsetAt, 8)] = 0;
       fixDirectoryChecksum(b);
     },
     "header data directory: magic number"},
    {"a record's data", kFixed, [](auto& b) { b[record(1) + kDataAt + 3] ^= 0x10; },
     "subfile 1: record checksum"},
    {"a record's tag", kFixed,
     [](auto& b) {
       b[record(2) + kTagAt] = 'T';
       fixRecordChecksum(b, record(2), kRecord);
     },
     "subfile 2: the record tag"},
    {"a record's size", kFixed,
     [](auto& b) {
       // One less than the 20 data bytes present. The records have a fixed size, so the field can
       // be checked against it.
       store(b, record(0) + kSizeAt, 19, 4);
       fixRecordChecksum(b, record(0), kRecord);
     },
     "subfile 0: the size field says 19"},
    {"a record's tValue", kFixed,
     [](auto& b) {
       // In little-endian order this is the top byte of the double. Record 1 holds 1.5, 0x3FF8
       // followed by zeros; 0x3F ^ 0x40 is 0x7F, which makes it 0x7FF8 and zeros, a NaN.
       b[record(1) + kTValueAt + 7] ^= 0x40;
       fixRecordChecksum(b, record(1), kRecord);
     },
     "subfile 1: tValue"},
    {"an offset in the table", kFixed,
     [](auto& b) { store(b, positionAt(b, kTableOffsetAt, 8) + 8, 600, 8); },
     "subfile 1: the table puts its record at 600"},
    // Stale offsets, where the records lie elsewhere: found by the records' size fields, or by
    // where the items of the record before end.
    {"a stale offset beside size fields", kVariable,
     [](auto& b) { store(b, tableOffset(b, 1), 504 + 79 + 1, 8); },
     "subfile 1: the table puts its record at 584, it starts at 583"},
    {"a stale offset past where the items end", kOffsetsOnly,
     [](auto& b) { store(b, tableOffset(b, 1), 560, 8); },
     "subfile 0: its items end at byte 559, the table puts the next record at 560"},
    {"a stale offset inside the items", kOffsetsOnly,
     [](auto& b) { store(b, tableOffset(b, 1), 558, 8); },
     "subfile 0: its items end at byte 559, the table puts the next record at 558"},
    {"a stale tValue in the table", kFixed,
     [](auto& b) { store(b, tableTValue(b, 1), bitsOf(7.0), 8); },
     "subfile 1: tValue 1.5 in its record, 7 in the table"},
    {"sound with falling tValues", kFixed,
     [](auto& b) {
       // The tValues become 10, 9 and 8: order is no condition of soundness. Record and table must
       // change together, or the case would fail as a stale tValue does.
       for (int i = 0; i < 3; ++i) {
         store(b, record(i) + kTValueAt, bitsOf(10.0 - i), 8);
         store(b, tableTValue(b, i), bitsOf(10.0 - i), 8);
         fixRecordChecksum(b, record(i), kRecord);
       }
     },
     nullptr},
    {"bytes past the header block's items", kFixed, padHeaderBlock,
     "header data block: the items take 29 of its 30 bytes"},
    // A size field at the 32-bit limit: the record's size is taken in 64 bits.
    {"a size field at the largest size", kSizeFieldsOnly,
     [](auto& b) { store(b, kFirstRecord + kSizeAt, INT32_MAX, 4); },
     "subfile 0: its record of 2147483671 bytes runs past the records' end at 662"},
    {"a text's terminator", kVariable,
     [](auto& b) {
       // Record 0 of the variable container ends with the NUL of "note 0".
       const size_t size = positionAt(b, kFirstRecord + kSizeAt, 4) + 24;
       // Byte 504 + 79 - 1 = 582, the last one of the record, so the text runs to the record's end
       // without a NUL.
       b[kFirstRecord + size - 1] = '!';
       fixRecordChecksum(b, kFirstRecord, size);
     },
     "subfile 0 data: text item \"Note\" has no terminating NUL"},
    {"a compressed directory's length", kFixed,
     [](auto& b) {
       // Compresses first, because the 4-byte length exists only in the compressed form.
       compressHeaderDirectory(b);
       const size_t start = positionAt(b, kHeaderDirectoryOffsetAt, 8);
       store(b, start, loadAt(b, start, 4) + 1, 4);
       // Needed a second time: compressHeaderDirectory repaired the checksum before the length was
       // changed.
       fixDirectoryChecksum(b);
     },
     "compressed header directory: inflates to"},
    // Refused before zlib starts, which would otherwise be left unended.
    {"a compressed directory's length beyond any directory", kFixed,
     [](auto& b) {
       compressHeaderDirectory(b);
       store(b, positionAt(b, kHeaderDirectoryOffsetAt, 8), INT32_MAX, 4);
       fixDirectoryChecksum(b);
     },
     "compressed header directory: a length of 2147483647 bytes"},
    {"a compressed directory's negative length", kFixed,
     [](auto& b) {
       compressHeaderDirectory(b);
       // All bits set, which verify reads as a signed 32-bit number, hence the -1 in the fault.
       store(b, positionAt(b, kHeaderDirectoryOffsetAt, 8), uint32_t{0xFFFFFFFF}, 4);
       fixDirectoryChecksum(b);
     },
     "compressed header directory: negative length -1"},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the struct would appear as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Verify : public ::testing::TestWithParam<Case> {};

TEST_P(Verify, NamesTheFirstFault) {
  const Case& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path, c.recipe);
  std::vector<uint8_t> image = readBytes(path);
  // Works on the bytes in memory; the result replaces the file under the same path before the tool
  // runs.
  c.damage(image);
  writeBytes(path, image);

  const ToolResult result = runTool({"verify", path});
  if (c.fault == nullptr) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(": sound: " + std::to_string(c.recipe.subfiles) + " subfiles"),
              std::string::npos)
        << result.out;
  } else {
    // A fault is a result of verify, reported with status 1 on standard output. The text must
    // follow "FAULT: " directly but may stop short of the whole message.
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string("FAULT: ") + c.fault), std::string::npos) << result.out;
  }
}

// GoogleTest accepts only letters, digits and underscores here, and each name once: "a record's
// data" becomes "a_record_s_data". Two case names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Containers, Verify, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(VerifyArguments, RefusesAMissingFile) {
  const ToolResult result = runTool({"verify", "no-such.orv"});
  // Status 2 with a message on the error stream tells a file that could not be checked from one
  // found faulty, which gives 1.
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("no-such.orv: no such file"), std::string::npos) << result.err;
}

// The other commands refuse a damaged container with the same fault named.
TEST(DamagedContainer, IsRefusedWithItsFault) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> image = readBytes(path);
  // Lies within the 504-byte header and its checksum is left as it was, so the checksum is the
  // fault each command must name.
  image[300] ^= 1;
  writeBytes(path, image);
  for (const char* command : {"info", "dump", "export", "plot"}) {
    std::vector<std::string> arguments = {command, path};
    // These two are also given a path to write to; info and dump take the container alone.
    if (std::string(command) == "export" || std::string(command) == "plot")
      arguments.push_back(folder.path("out"));
    const ToolResult result = runTool(arguments);
    // Here the damage keeps the command from doing its work, so the status is 2 and the fault goes
    // to the error stream, unlike verify's own report.
    EXPECT_EQ(result.status, 2) << command;
    EXPECT_NE(result.err.find("not a sound container: header checksum"), std::string::npos)
        << command << ": " << result.err;
  }
}

}  // namespace
}  // namespace orvtool::test
