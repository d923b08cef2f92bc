// verify on sound containers and on containers damaged in one place each: the exit status
// and the fault it names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "support/containers.h"
#include "support/files.h"

namespace orvtool::test {
namespace {

// Default container: 3 fixed-size records of 24 header bytes and 20 data bytes from 504.
constexpr size_t kRecord = 44;
constexpr size_t kTagAt = 8, kTValueAt = 12, kSizeAt = 20, kDataAt = 24;
size_t record(int i) { return kFirstRecord + i * kRecord; }

// The header directory stored compressed, as the format allows (orvlib never writes it so).
void compressHeaderDirectory(std::vector<uint8_t>& image) {
  const size_t start = loadAt(image, kHeaderDirectoryOffsetAt, 8);
  const size_t size = loadAt(image, kHeaderDirectorySizeAt, 4);
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, image.data() + start, static_cast<uLong>(size), 9), Z_OK);
  std::vector<uint8_t> region(4);
  store(region, 0, size, 4);
  region.insert(region.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  const int64_t delta = static_cast<int64_t>(region.size()) - static_cast<int64_t>(size);
  std::vector<uint8_t> rebuilt(image.begin(), image.begin() + static_cast<long>(start));
  rebuilt.insert(rebuilt.end(), region.begin(), region.end());
  rebuilt.insert(rebuilt.end(), image.begin() + static_cast<long>(start + size), image.end());
  store(rebuilt, kFlagsAt, loadAt(rebuilt, kFlagsAt, 4) | FLAG_COMPRESSED_DIRECTORY, 4);
  store(rebuilt, kHeaderDirectorySizeAt, region.size(), 4);
  for (size_t offset : {size_t{448}, size_t{456}}) store(rebuilt, offset, loadAt(rebuilt, offset, 8) + delta, 8);
  fixHeaderChecksum(rebuilt);
  fixDirectoryChecksum(rebuilt);
  image = rebuilt;
}

// Stores the largest 64-bit offset in the header field at `at`.
std::function<void(std::vector<uint8_t>&)> atRangeEnd(size_t at) {
  return [at](std::vector<uint8_t>& b) {
    store(b, at, uint64_t{INT64_MAX}, 8);
    fixHeaderChecksum(b);
  };
}

struct Case {
  const char* name;
  ContainerRecipe recipe;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* fault;  // nullptr: sound
};

const ContainerRecipe kFixed{};
const ContainerRecipe kVariable{2, 4, true, true};

const Case kCases[] = {
    {"sound fixed size", kFixed, [](auto&) {}, nullptr},
    {"sound variable size", kVariable, [](auto&) {}, nullptr},
    {"sound with a compressed header directory", kFixed, compressHeaderDirectory, nullptr},
    {"shorter than a header", kFixed, [](auto& b) { b.resize(100); }, "the file is 100 bytes, shorter than the 504-byte header"},
    {"a header byte", kFixed, [](auto& b) { b[40] ^= 1; }, "header checksum"},
    {"the signature", kFixed, [](auto& b) { b[0] = 'X'; fixHeaderChecksum(b); }, "the signature is not \"Tavik File v1.0\""},
    {"the machine code", kFixed, [](auto& b) { b[422] = 1; fixHeaderChecksum(b); }, "machine code 1"},
    {"the subfile count", kFixed, [](auto& b) { store(b, kNbrSubfilesAt, 4, 4); fixHeaderChecksum(b); },
     "the subfile table holds 48 bytes; 4 subfiles need 64"},
    {"the table offset", kFixed, [](auto& b) { store(b, kTableOffsetAt, loadAt(b, kTableOffsetAt, 8) + 8, 8); fixHeaderChecksum(b); },
     "the header data directory starts at"},
    // Offsets at the end of the 64-bit range: no region's end may be summed from them.
    {"a header directory offset at the range's end", kFixed, atRangeEnd(kHeaderDirectoryOffsetAt),
     "the header data directory starts at 9223372036854775807"},
    {"a subfile directory offset at the range's end", kFixed, atRangeEnd(448),
     "the subfile data directory starts at 9223372036854775807"},
    {"a header block offset at the range's end", kFixed, atRangeEnd(456),
     "the header data block starts at 9223372036854775807"},
    {"one byte more", kFixed, [](auto& b) { b.push_back(0); }, "the file is 1064 bytes, its regions end at 1063"},
    {"one byte less", kFixed, [](auto& b) { b.pop_back(); }, "the file is 1062 bytes, its regions end at 1063"},
    {"a directory byte", kFixed, [](auto& b) { b[loadAt(b, kHeaderDirectoryOffsetAt, 8) + 12] ^= 1; },
     "directory region checksum"},
    {"the directory magic", kFixed, [](auto& b) { b[loadAt(b, kHeaderDirectoryOffsetAt, 8)] = 0; fixDirectoryChecksum(b); },
     "header data directory: magic number"},
    {"a record's data", kFixed, [](auto& b) { b[record(1) + kDataAt + 3] ^= 0x10; }, "subfile 1: record checksum"},
    {"a record's tag", kFixed, [](auto& b) { b[record(2) + kTagAt] = 'T'; fixRecordChecksum(b, record(2), kRecord); },
     "subfile 2: the record tag"},
    {"a record's size", kFixed, [](auto& b) { store(b, record(0) + kSizeAt, 19, 4); fixRecordChecksum(b, record(0), kRecord); },
     "subfile 0: the size field says 19"},
    {"a record's tValue", kFixed, [](auto& b) { b[record(1) + kTValueAt + 7] ^= 0x40; fixRecordChecksum(b, record(1), kRecord); },
     "subfile 1: tValue"},
    {"an offset in the table", kFixed, [](auto& b) { store(b, loadAt(b, kTableOffsetAt, 8) + 8, 600, 8); },
     "subfile 1: the table puts its record at 600"},
    {"a text's terminator", kVariable,
     [](auto& b) {
       // Record 0 of the variable container ends with the NUL of "note 0".
       const size_t size = loadAt(b, kFirstRecord + kSizeAt, 4) + 24;
       b[kFirstRecord + size - 1] = '!';
       fixRecordChecksum(b, kFirstRecord, size);
     },
     "subfile 0 data: text item \"Note\" has no terminating NUL"},
    {"a compressed directory's length", kFixed,
     [](auto& b) {
       compressHeaderDirectory(b);
       const size_t start = loadAt(b, kHeaderDirectoryOffsetAt, 8);
       store(b, start, loadAt(b, start, 4) + 1, 4);
       fixDirectoryChecksum(b);
     },
     "compressed header directory: inflates to"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Verify : public ::testing::TestWithParam<Case> {};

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
    EXPECT_NE(result.out.find(": sound: " + std::to_string(c.recipe.subfiles) + " subfiles"), std::string::npos) << result.out;
  } else {
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string("FAULT: ") + c.fault), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, Verify, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(VerifyArguments, RefusesAMissingFile) {
  const ToolResult result = runTool({"verify", "no-such.orv"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("no-such.orv: no such file"), std::string::npos) << result.err;
}

// The other commands refuse a damaged container with the same fault named.
TEST(DamagedContainer, IsRefusedWithItsFault) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  std::vector<uint8_t> image = readBytes(path);
  image[300] ^= 1;
  writeBytes(path, image);
  for (const char* command : {"info", "dump", "export", "plot"}) {
    std::vector<std::string> arguments = {command, path};
    if (std::string(command) == "export" || std::string(command) == "plot") arguments.push_back(folder.path("out"));
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.status, 2) << command;
    EXPECT_NE(result.err.find("not a sound container: header checksum"), std::string::npos) << command << ": " << result.err;
  }
}

}  // namespace
}  // namespace orvtool::test
