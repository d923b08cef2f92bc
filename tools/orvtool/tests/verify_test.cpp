// verify on sound containers and on containers damaged in one place each: the exit status
// and the fault it names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "support/containers.h"
#include "support/files.h"
#include "support/journals.h"

namespace orvtool::test {
namespace {

// Default container: 3 fixed-size records of 24 header bytes and 20 data bytes from 504.
constexpr size_t kRecord = 44;
// Offsets from the start of a record. The size field counts only the bytes after the 24 header
// bytes, so it reads 20 in a default record of 44.
constexpr size_t kTagAt = 8, kTValueAt = 12, kSizeAt = 20, kDataAt = 24;
// Holds for the default container only, where records are equally long: record 1 starts at 504 +
// 44 = 548. Variable records must be found through their size fields or the table.
size_t record(int i) { return kFirstRecord + i * kRecord; }

// The header directory stored compressed, as the format allows (orvlib never writes it so).
void compressHeaderDirectory(std::vector<uint8_t>& image) {
  const size_t start = positionAt(image, kHeaderDirectoryOffsetAt, 8);
  const size_t size = positionAt(image, kHeaderDirectorySizeAt, 4);
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  // A failed ASSERT returns from this function only: the image is then left as it was, and the
  // calling test goes on with it.
  ASSERT_EQ(
      compress2(packed.data(), &packedSize, image.data() + start, static_cast<uLong>(size), 9),
      Z_OK);
  // The stored form is the plain length in 4 bytes, then the zlib stream. The cases that damage a
  // compressed directory overwrite just this length.
  std::vector<uint8_t> region(4);
  store(region, 0, size, 4);
  region.insert(region.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  // Signed, because the region may shrink or grow. A negative delta still works when added to the
  // unsigned offsets below, as the sum wraps to the right value.
  const int64_t delta = static_cast<int64_t>(region.size()) - static_cast<int64_t>(size);
  std::vector<uint8_t> rebuilt(image.begin(), image.begin() + static_cast<long>(start));
  rebuilt.insert(rebuilt.end(), region.begin(), region.end());
  rebuilt.insert(rebuilt.end(), image.begin() + static_cast<long>(start + size), image.end());
  store(rebuilt, kFlagsAt, loadAt(rebuilt, kFlagsAt, 4) | FLAG_COMPRESSED_DIRECTORY, 4);
  // The size field takes the stored size, the 4-byte length included, not the size after
  // inflating.
  store(rebuilt, kHeaderDirectorySizeAt, region.size(), 4);
  // These two fields place the subfile data directory and the header data block, which lie behind
  // the resized region and move with it. The table offset lies before it and stays.
  for (size_t offset : {size_t{448}, size_t{456}})
    store(rebuilt, offset, loadAt(rebuilt, offset, 8) + delta, 8);
  // Both sums are renewed last, once flags, size and offsets are final. Otherwise verify would
  // stop at a checksum and not reach the compressed directory.
  fixHeaderChecksum(rebuilt);
  fixDirectoryChecksum(rebuilt);
  image = rebuilt;
}

// Stores the largest 64-bit offset in the header field at `at`.
std::function<void(std::vector<uint8_t>&)> atRangeEnd(size_t at) {
  // The offset is captured by value, since the returned function is kept in the case table long
  // after this call has ended.
  return [at](std::vector<uint8_t>& b) {
    store(b, at, uint64_t{INT64_MAX}, 8);
    fixHeaderChecksum(b);
  };
}

// store takes integers, so a double goes into the image by its bit pattern. A plain conversion
// would turn 1.5 into 1.
uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Entry i of the default container's tValue column (after its three offsets).
size_t tableTValue(const std::vector<uint8_t>& image, int i) {
  return positionAt(image, kTableOffsetAt, 8) + 24 + 8 * i;
}

// Entry i of the offset column.
size_t tableOffset(const std::vector<uint8_t>& image, int i) {
  return positionAt(image, kTableOffsetAt, 8) + 8 * i;
}

// One byte more in the header block than its items take.
void padHeaderBlock(std::vector<uint8_t>& image) {
  constexpr size_t kBlockSizeAt = 488;
  // The new byte goes in front of the image's last 8 bytes, which have to stay last. The block's
  // size field grows with it, from 29 to 30, so the regions still add up to the file's length and
  // only the item count of bytes is off.
  image.insert(image.end() - 8, 0);
  store(image, kBlockSizeAt, loadAt(image, kBlockSizeAt, 4) + 1, 4);
  fixHeaderChecksum(image);
  fixDirectoryChecksum(image);
}

// One row of the table: a container to make, one change to its bytes, and the start of the message
// expected after "FAULT: ". A message may be cut off where its remainder does not matter to the
// case.
struct Case {
  const char* name;
  ContainerRecipe recipe;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* fault;  // nullptr: sound
};

// Default container of 3 records. It is 1063 bytes long, the figure that the cases adding or
// dropping a byte rely on.
const ContainerRecipe kFixed{};
// Two records of 79 bytes each, 24 of header and 55 of data, so record 1 starts at 504 + 79 = 583.
const ContainerRecipe kVariable{2, 4, true, true};
// Variable records of 55 bytes (4 floats, 4 doubles, "note i"), found by their size fields
// alone, or by the offset column alone.
const ContainerRecipe kSizeFieldsOnly{2, 4, true, true,
                                      FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM |
                                          FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_SIZE |
                                          FLAG_SUBFILE_TVALUE};
// Without the record header fields a record is its 55 bytes of items alone: record 0 ends at 504 +
// 55 = 559, where record 1 must start.
const ContainerRecipe kOffsetsOnly{2, 4, true, true, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE};

// Most damages renew the checksum over the bytes they touch, so that verify gets past it to the
// check the case is about. A case that expects a checksum fault leaves the sum stale on purpose. A
// new case has to choose between the two.
const Case kCases[] = {
    {"sound fixed size", kFixed, [](auto&) {}, nullptr},
    {"sound variable size", kVariable, [](auto&) {}, nullptr},
    {"sound with a compressed header directory", kFixed, compressHeaderDirectory, nullptr},
    {"shorter than a header", kFixed, [](auto& b) { b.resize(100); },
     "the file is 100 bytes, shorter than the 504-byte header"},
    {"a header byte", kFixed, [](auto& b) { b[40] ^= 1; }, "header checksum"},
    {"the signature", kFixed,
     [](auto& b) {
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
       // The table takes 16 bytes for each subfile, an offset and a tValue: 3 * 16 = 48 are there,
       // and a count of 4 asks for 64.
       store(b, kNbrSubfilesAt, 4, 4);
       fixHeaderChecksum(b);
     },
     "the subfile table holds 48 bytes; 4 subfiles need 64"},
    {"the table offset", kFixed,
     [](auto& b) {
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
       // One less than the 20 data bytes a default record holds. The record's true length is still
       // passed for the checksum, so the size field is the only thing wrong.
       store(b, record(0) + kSizeAt, 19, 4);
       fixRecordChecksum(b, record(0), kRecord);
     },
     "subfile 0: the size field says 19"},
    {"a record's tValue", kFixed,
     [](auto& b) {
       // Flips bit 62 of the double, in its highest byte. Record 1 holds 1.5, or
       // 0x3FF8000000000000, which becomes 0x7FF8000000000000, a NaN. The comparison with the
       // table must therefore report a NaN as different too.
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
       // Gives 10, 9 and 8 in the records and the same in the table: the values only have to
       // agree, not to rise. Each record's sum is renewed after its value is stored.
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
       // The record is 55 + 24 = 79 bytes, so this is byte 582. With the NUL gone, the text runs
       // to the record's end without one.
       b[kFirstRecord + size - 1] = '!';
       fixRecordChecksum(b, kFirstRecord, size);
     },
     "subfile 0 data: text item \"Note\" has no terminating NUL"},
    {"a compressed directory's length", kFixed,
     [](auto& b) {
       compressHeaderDirectory(b);
       const size_t start = positionAt(b, kHeaderDirectoryOffsetAt, 8);
       // The stream itself is intact; only the stated length is one more than it inflates to.
       store(b, start, loadAt(b, start, 4) + 1, 4);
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
       // All bits set read as -1 in a signed 32-bit length, which must be refused before it is
       // used as a size.
       store(b, positionAt(b, kHeaderDirectoryOffsetAt, 8), uint32_t{0xFFFFFFFF}, 4);
       fixDirectoryChecksum(b);
     },
     "compressed header directory: negative length -1"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Verify : public ::testing::TestWithParam<Case> {};

// Makes the container on disk, damages a copy in memory, writes that back and runs verify on it. A
// sound file gives status 0 and its subfile count; a fault gives status 1, and the message is
// looked for in the output stream, not the error stream.
TEST_P(Verify, NamesTheFirstFault) {
  const Case& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path, c.recipe);
  std::vector<uint8_t> image = readBytes(path);
  c.damage(image);
  writeBytes(path, image);

  const ToolResult result = runTool({"verify", path});
  if (c.fault == nullptr) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(": sound: " + std::to_string(c.recipe.subfiles) + " subfiles"),
              std::string::npos)
        << result.out;
  } else {
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string("FAULT: ") + c.fault), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, Verify, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name;
  // GoogleTest takes only letters, digits and underscores in these names and needs them unique: "a
  // record's tag" becomes a_record_s_tag. Two case names that differ only in punctuation would
  // collide.
  for (const char* p = param.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A journal beside the default container (3 subfiles), laid out byte for byte: verify names
// how it stands to the container, as orvlib decides before it recovers anything. `journal`
// makes the journal's bytes from the container's path and image, and may change the image.
struct JournalCase {
  const char* name;
  // Called while the container is on disk, because Journal reads the file's identity from its
  // path. Changes to the image reach the file only after the call.
  std::function<std::vector<uint8_t>(const std::string& path, std::vector<uint8_t>& image)> journal;
  int status;
  // What verify says after "PATH: " (PATH-journal stands for the journal's path).
  const char* said;
};

// The default container with another description: a header of another file.
std::vector<uint8_t> otherContainer(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> other = image;
  // Changes one bit and renews the header checksum, so the result is a valid header that differs
  // from the original. Without the renewal it would be a damaged one, which verify reports
  // differently.
  other.at(170) ^= 0x01;
  fixHeaderChecksum(other);
  return other;
}

// A container of no subfiles, as a new container's starting state is.
std::vector<uint8_t> emptyContainer() {
  TempFolder folder;
  makeContainer(folder.path("empty.orv"), ContainerRecipe{0});
  return readBytes(folder.path("empty.orv"));
}

// Expected results fall into three groups: a journal that recovery can apply ("not closed", status
// 1), one that cannot belong or be applied (a fault, status 1), and one that is passed over (a
// note, status 0, and the container is still checked).
const JournalCase kJournalCases[] = {
    {"appends and a deletion",
     [](const std::string& path, auto& image) {
       // The appends take the next free indexes, 3 and 4, after the 3 closed subfiles. The
       // deletion then covers subfiles 0 to 1, hence 2 removed.
       return Journal(path, image).appended(3).appended(4).removed(1, 0, 1).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 2 appends "
     "and 1 deletion (2 subfiles removed) since; run orvtool recover"},
    // Each kind counted once; the removals count the subfiles they took by the count as it went.
    {"every kind of change",
     [](const std::string& path, auto& image) {
       // The count runs 3, then 4 after the append. Keeping 1 to 3 drops one subfile and leaves 3,
       // and deleting 0 drops another, so 2 are removed in all. The BEFORE entry holds old bytes
       // and is not counted as a change.
       return Journal(path, image)
           .appended(3)
           .before(504, 44)
           .rewritten(0)
           .removed(2, 1, 3)
           .headerBlock()
           .removed(1, 0, 0)
           .bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 1 append, "
     "1 rewrite, 1 deletion, 1 keep (2 subfiles removed) and 1 header block change since; run "
     "orvtool recover"},
    {"an entry cut short",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).appended(3).appended(4).bytes;
       // An append entry is 28 + 16 = 44 bytes. Cutting 5 leaves its 8-byte checksum incomplete,
       // so just the first append counts.
       bytes.resize(bytes.size() - 5);
       return bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 1 append "
     "since, then an unfinished entry; run orvtool recover"},
    {"a new container",
     [](const std::string& path, auto& image) {
       const std::vector<uint8_t> empty = emptyContainer();
       // Zeros stand where a header has yet to be written. The same kind of journal beside a file
       // with a closed header is refused, in a case further down.
       std::fill(image.begin(), image.begin() + 504, 0);
       return Journal(path, empty, true).appended(0).appended(1).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds a new container and 2 appends since; run "
     "orvtool recover"},
    // A new container's file is shorter than a header until its first record is written.
    {"a new container with no record yet",
     [](const std::string& path, auto& image) {
       image.assign(100, 0);
       return Journal(path, emptyContainer(), true).headerBlock().bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds a new container and 1 header block change "
     "since; run orvtool recover"},
    // A write of a close's header torn over the starting one: each byte is one of theirs.
    {"a header torn between the start and a close",
     [](const std::string& path, auto& image) {
       const std::vector<uint8_t> start = otherContainer(image);
       std::vector<uint8_t> bytes = Journal(path, start).appended(3).closing(image).bytes;
       // The file now has byte 170 from the close and bytes 496 to 503 from the start. It equals
       // neither header as a whole, yet each byte matches one of them.
       std::copy(start.begin() + 496, start.begin() + 504, image.begin() + 496);
       return bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 1 append "
     "since; run orvtool recover"},
    {"a close, then a change",
     [](const std::string& path, auto& image) {
       // The file's header matches the closing entry, but the append behind that entry shows that
       // work went on, so the journal still counts.
       return Journal(path, image).closing(image).appended(3).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 1 append "
     "since; run orvtool recover"},
    // Such a close cannot be told from one that never wrote its header.
    {"a close that kept the header as it was",
     [](const std::string& path, auto& image) {
       return Journal(path, image).headerBlock().closing(image).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 1 header "
     "block change since; run orvtool recover"},
    {"a close, then a write under way",
     [](const std::string& path, auto& image) {
       // The BEFORE entry is no change in itself, which is why the message says "no change since"
       // although the journal is still to be recovered.
       return Journal(path, image).closing(image).before(504, 10).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and no change "
     "since; run orvtool recover"},
    // The close wrote its header, but the file does not end where that header says.
    {"a close's header over a file of another length",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).closing(image).bytes;
       image.push_back(0);
       return bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and no change "
     "since; run orvtool recover"},
    {"another file's identity",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).appended(3).bytes;
       store(bytes, kJournalVolumeAt, loadAt(bytes, kJournalVolumeAt, 8) + 1, 8);
       // The header sum covers its first 40 bytes, the volume among them. Left stale, it would
       // make the journal look cut short in its header, which is only a note.
       store(bytes, 40, adler32Of(bytes, 0, 40), 8);
       return bytes;
     },
     1,
     "FAULT: a journal beside it was written for another file; orvtool recover --discard-journal "
     "removes it"},
    {"the starting state of another container",
     [](const std::string& path, auto& image) {
       return Journal(path, otherContainer(image)).appended(3).bytes;
     },
     1,
     "FAULT: a journal beside it is not its own: the container was changed or replaced since the "
     "journal began; orvtool recover --discard-journal removes it"},
    {"a torn header with a byte of neither",
     [](const std::string& path, auto& image) {
       const std::vector<uint8_t> start = otherContainer(image);
       std::vector<uint8_t> bytes = Journal(path, start).closing(image).bytes;
       std::copy(start.begin() + 496, start.begin() + 504, image.begin() + 496);
       // Start and close agree at byte 300, so a flipped bit there can come from neither, and
       // tearing no longer explains the header.
       image.at(300) ^= 0x01;
       return bytes;
     },
     1,
     "FAULT: a journal beside it is not its own: the container was changed or replaced since the "
     "journal began; orvtool recover --discard-journal removes it"},
    {"a new container's journal beside a closed file",
     [](const std::string& path, auto&) {
       return Journal(path, emptyContainer(), true).appended(0).bytes;
     },
     1,
     "FAULT: a journal beside it is not its own: the container was changed or replaced since the "
     "journal began; orvtool recover --discard-journal removes it"},
    {"a damaged starting header",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> start = image;
       // The checksum is left stale here, unlike in otherContainer, so the journal's own copy of
       // the header is what fails.
       start.at(170) ^= 0x01;
       return Journal(path, start).appended(3).bytes;
     },
     1,
     "FAULT: a journal beside it holds a damaged copy of the container's last close; orvtool "
     "recover --discard-journal removes it"},
    // Recovery stops at the first change that does not fit; a removal after it was flushed
    // over a state that never reached the disk.
    {"a removal after a change that does not fit",
     [](const std::string& path, auto& image) {
       // After the append at 3 the next index is 4, so 7 does not fit, and a removal follows it.
       return Journal(path, image).appended(3).appended(7).removed(1, 0, 0).bytes;
     },
     1,
     "FAULT: a journal beside it does not fit the container: a removal follows a change that "
     "does not apply to it; orvtool recover --discard-journal removes it"},
    {"a change that does not fit, then no removal",
     [](const std::string& path, auto& image) {
       // The message counts entries as they stand in the journal, including the append at 7 and
       // the rewrite of 9 that do not fit.
       return Journal(path, image).appended(3).appended(7).rewritten(9).bytes;
     },
     1,
     "FAULT: not closed: a journal beside it holds the 3 subfiles of the last close and 2 appends "
     "and 1 rewrite since; run orvtool recover"},
    {"some other file",
     [](const std::string&, auto&) {
       const std::string text = "{\"settings\": \"not a journal\"}\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     1,
     "FAULT: the file beside it named as its journal holds no journal (PATH-journal): orvlib "
     "cannot open the container for writing while it is there; move it away"},
    {"a journal of the older layout",
     [](const std::string&, auto&) {
       std::vector<uint8_t> bytes = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
       // 24 bytes are fewer than the 48 of the present header, so the layout has to be told from
       // the first 8 bytes before the length is judged. Otherwise this would pass as a journal cut
       // short.
       bytes.resize(24, 0);
       return bytes;
     },
     1,
     "FAULT: a journal beside it has another layout (ORVJRNL1), which this orvlib cannot apply; "
     "orvtool recover --discard-journal removes it"},
    // Passed over by orvlib, so no fault of the container: a note, and the check goes on.
    {"a close that committed",
     [](const std::string& path, auto& image) {
       // The starting header is another one and the closing header is the file's own, so the file
       // shows that the close was written. With equal headers this could not be told, as in the
       // case that kept the header.
       return Journal(path, otherContainer(image)).appended(3).closing(image).bytes;
     },
     0,
     "note: a journal beside it is left from a close that completed; orvlib passes over it, "
     "orvtool recover removes it\nPATH: sound: 3 subfiles"},
    {"a journal cut short in its header",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).appended(3).bytes;
       bytes.resize(30);
       return bytes;
     },
     0,
     "note: a journal beside it was cut short before anything of the container was changed; "
     "orvlib passes over it, orvtool recover removes it\nPATH: sound: 3 subfiles"},
    {"a journal header without its checksum",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).appended(3).bytes;
       // Byte 41 lies in the checksum itself, at 40 to 47, so the fields it covers are untouched.
       bytes.at(41) ^= 0x01;
       return bytes;
     },
     0, "note: a journal beside it was cut short before anything"},
    {"a journal without its seal",
     [](const std::string& path, auto& image) {
       std::vector<uint8_t> bytes = Journal(path, image).bytes;
       // The seal has no payload and is thus exactly the 16 bytes of entry overhead. Cutting them
       // leaves the header and both base entries whole.
       bytes.resize(bytes.size() - kEntryOverhead);
       return bytes;
     },
     0, "note: a journal beside it was cut short before anything"},
    {"an empty journal", [](const std::string&, auto&) { return std::vector<uint8_t>(); }, 0,
     "note: a journal beside it was cut short before anything"},
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a path that itself contains "PATH" is not
  // replaced again without end. The text to replace must not be empty, as that would match
  // everywhere.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

class VerifyJournal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(VerifyJournal, NamesHowItStandsToTheContainer) {
  const JournalCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> image = readBytes(path);
  // Must come before the image is written, as it may change it. The journal names the file by its
  // identity at this moment, so the write below has to keep the same file.
  const std::vector<uint8_t> journal = c.journal(path, image);
  writeBytes(path, image);
  writeBytes(path + "-journal", journal);

  const ToolResult result = runTool({"verify", path});
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  // rfind from position 0 can match only at the start, so the output must begin with the expected
  // text. The rows that give just the first words of a message rely on this.
  EXPECT_EQ(result.out.rfind(path + ": " + replaced(c.said, "PATH", path), 0), 0u) << result.out;
  // verify only reads: the journal is as it was.
  EXPECT_EQ(readBytes(path + "-journal"), journal);
}

INSTANTIATE_TEST_SUITE_P(Journals, VerifyJournal, ::testing::ValuesIn(kJournalCases),
                         [](const auto& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(VerifyArguments, RefusesAMissingFile) {
  const ToolResult result = runTool({"verify", "no-such.orv"});
  // Status 2 stands for a file that could not be examined, apart from 1 for a fault found; the
  // message goes to the error stream.
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("no-such.orv: no such file"), std::string::npos) << result.err;
}

// The other commands refuse a damaged container with the same fault named.
TEST(DamagedContainer, IsRefusedWithItsFault) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> image = readBytes(path);
  // The header checksum is left stale, so each command meets the same fault.
  image[300] ^= 1;
  writeBytes(path, image);
  for (const char* command : {"info", "dump", "export", "plot"}) {
    std::vector<std::string> arguments = {command, path};
    // Compared as strings, since == on two char pointers would compare addresses. These two
    // commands are also given a path for their output.
    if (std::string(command) == "export" || std::string(command) == "plot")
      arguments.push_back(folder.path("out"));
    const ToolResult result = runTool(arguments);
    // A damaged container is a finding for verify, with status 1, but stops these commands from
    // doing their work, with status 2.
    EXPECT_EQ(result.status, 2) << command;
    EXPECT_NE(result.err.find("not a sound container: header checksum"), std::string::npos)
        << command << ": " << result.err;
  }
}

}  // namespace
}  // namespace orvtool::test
