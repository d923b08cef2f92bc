/*
 * Checks a container from its own bytes and reports the first fault found. verifyContainer first
 * asks how a journal beside the file stands to it, then checks the header, the directory region
 * and the subfile records in that order, because each step reads through offsets, sizes and flags
 * that the step before has proved. A failed check throws Fault, which unwinds to verifyContainer
 * and becomes the report's text; itemsEnd alone catches one earlier, to use layOut as a probe.
 * layOut holds the size rules of stored items and serves the header block, the record data and the
 * size of fixed records alike.
 */
#include "container/verify.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "coding/little_endian.h"
#include "container/journal.h"
#include "container/signature.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// The container format's constants, copied on purpose: the check is independent of orvlib's
// engine by design.
constexpr int64_t kHeaderSize = 504;
// The header checksum covers bytes 0 to 495 and is stored in the 8 bytes after them, which end the
// 504-byte header.
constexpr int64_t kChecksummedHeader = 496;
constexpr uint32_t kDirectoryMagic = 0x30726940;
constexpr uint32_t kRecordTag = 0x30627553;  // "Sub0"

// Bits of the header's flags field. The two table bits choose the columns of the subfile table,
// the kSubfile bits choose the fields in front of each record's data, and the last two say how
// records are sized and how the header directory is stored.
enum Flag : int32_t {
  kTValueTable = 0x01,
  kIndexTable = 0x02,
  kSubfileChecksum = 0x04,
  kSubfileMagic = 0x08,
  kSubfileSize = 0x10,
  kSubfileTValue = 0x20,
  kVariableSize = 0x40,
  kCompressedDirectory = 0x80,
};

// Thrown with the fault's name; the first one ends the check.
struct Fault {
  std::string what;
};

// Since it does not return, code after a failed test may rely on what was tested, and a switch
// case that ends in it needs no break.
[[noreturn]] void fault(std::string what) { throw Fault{std::move(what)}; }

// The longest result is "0x" and 16 digits, 19 bytes with the NUL, so the buffer holds any 64-bit
// value.
std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Copies the bit pattern instead of casting a pointer, which the aliasing rules would not allow.
double asDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Takes int64_t so that offsets, counts and 16-bit fields go through one function; a narrower
// signed value widens unchanged.
std::string str(int64_t value) { return std::to_string(value); }

// zlib takes the length as a 32-bit uInt, so longer input is fed in pieces of at most 1 GiB, each
// continuing from the value before. No bytes at all give 1, Adler-32's starting value.
uint32_t adler(const unsigned char* bytes, size_t length) {
  uLong value = adler32(0L, Z_NULL, 0);
  while (length > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    value = adler32(value, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(value);
}

// Reads of a region, each checked against the bytes that are there.
class Cursor {
 public:
  // Keeps the pointer without copying, so the buffer must outlive the cursor. `where` opens the
  // text of the faults raised while reading.
  Cursor(const unsigned char* bytes, size_t size, std::string where)
      : bytes_(bytes), size_(size), where_(std::move(where)) {}

  size_t position() const { return position_; }
  // Cannot wrap below zero: take() moves the position only after finding that many bytes there.
  size_t remaining() const { return size_ - position_; }
  const std::string& where() const { return where_; }

  // Compares the count with what remains instead of adding it to the position, so a huge count
  // cannot overflow its way past the test. The pointer returned points into the caller's buffer.
  const unsigned char* take(size_t count, const char* what) {
    if (count > remaining()) {
      fault(where_ + ": ends early, at byte " + str(static_cast<int64_t>(size_)) + ", inside " +
            what);
    }
    const unsigned char* p = bytes_ + position_;
    position_ += count;
    return p;
  }
  int16_t i16(const char* what) {
    return static_cast<int16_t>(little_endian::load<uint16_t>(take(2, what)));
  }
  int32_t i32(const char* what) {
    return static_cast<int32_t>(little_endian::load<uint32_t>(take(4, what)));
  }
  // A stored string: a character count, then that many 16-bit characters.
  std::string string(const char* what) {
    // The count is tested while still signed, before it becomes a size. A count of 3 takes 4 + 6 =
    // 10 bytes in all.
    const int32_t count = i32(what);
    if (count < 0) fault(where_ + ": " + what + " has a negative length (" + str(count) + ")");
    const unsigned char* p = take(static_cast<size_t>(count) * 2, what);
    std::string text;
    // Keeps the low byte of each 16-bit character. The text serves the fault messages and the test
    // for an empty name, and no size or offset depends on it.
    for (int32_t i = 0; i < count; ++i) text += static_cast<char>(p[2 * i]);
    return text;
  }

 private:
  const unsigned char* bytes_;
  size_t size_;
  size_t position_ = 0;
  std::string where_;
};

// One item of a directory. Index 0 of `types` and `nPts` describes the item's values, the later
// indexes its coordinate axes; entries from nbrDim on stay zero. A nonzero sizePrefixed means that
// each stored item begins with its own 32-bit byte count.
struct Descriptor {
  std::string name;
  int16_t nbrDim = 0;
  int16_t sizePrefixed = 0;
  std::array<int16_t, 4> types{};
  std::array<int32_t, 4> nPts{};
};

// hasVariableSize is set once any item's size depends on its stored bytes, and
// checkDirectoryRegion then holds it against the header's flags.
struct Directory {
  std::vector<Descriptor> entries;
  bool hasVariableSize = false;
};

// Reads one whole directory. The cursor must span exactly the directory's bytes, since anything
// left over at the end is a fault. The result owns its names, so the bytes may be freed
// afterwards.
Directory parseDirectory(Cursor& in) {
  const auto magic = static_cast<uint32_t>(in.i32("the magic number"));
  if (magic != kDirectoryMagic)
    fault(in.where() + ": magic number " + hex(magic) + " is not " + hex(kDirectoryMagic));
  // Nothing is reserved from this count: one larger than the bytes can hold ends in take()'s fault
  // at the first descriptor that is cut short.
  const int32_t count = in.i32("the entry count");
  Directory directory;
  for (int32_t i = 0; i < count; ++i) {
    const std::string entry = "descriptor " + str(i);
    Descriptor d;
    d.name = in.string((entry + " name").c_str());
    if (d.name.empty()) fault(in.where() + ": " + entry + " has an empty name");
    d.nbrDim = in.i16("nbrDim");
    // The loop below indexes the four-element arrays by axis, so this range must hold before it
    // runs.
    if (d.nbrDim < 1 || d.nbrDim > 4)
      fault(in.where() + ": " + entry + " \"" + d.name + "\" has nbrDim " + str(d.nbrDim));
    d.sizePrefixed = in.i16("sizePrefixed");
    for (int axis = 0; axis < d.nbrDim; ++axis) {
      // Both strings are read just to move past them, as their lengths vary and the fields after
      // them have no fixed place.
      in.string("an axis name");
      in.string("axis units");
      d.types[axis] = in.i16("an axis type");
      d.nPts[axis] = in.i32("an axis point count");
      // The size rules multiply and divide by point counts and count on their not being negative.
      if (d.nPts[axis] < 0) {
        fault(in.where() + ": " + entry + " \"" + d.name + "\" axis " + str(axis) + " has " +
              str(d.nPts[axis]) + " points");
      }
      in.take(16, "an axis range");
    }
    // Text of type 50 or 51 with zero points has no length in the directory: each stored item
    // brings its own, by a count or a terminating NUL. With points given, the text has a fixed
    // length.
    const bool text = d.types[0] == 50 || d.types[0] == 51;
    if ((text && d.nPts[0] == 0) || d.sizePrefixed != 0) directory.hasVariableSize = true;
    directory.entries.push_back(std::move(d));
  }
  // Bytes left over mean that the entry count and the region's size disagree, even when each
  // descriptor read well.
  if (in.remaining() != 0) {
    fault(in.where() + ": the directory ends at byte " + str(static_cast<int64_t>(in.position())) +
          " of " + str(static_cast<int64_t>(in.position() + in.remaining())));
  }
  return directory;
}

// Byte count of n values of a type (the static sizes).
int64_t valueBytes(int type, int64_t n) {
  // Bytes per element, indexed by type: 100 values of type 11 take 300 bytes. Types 50 to 53 add a
  // fixed part to their elements, so 10 values of type 53 take 56. A type with no rule here counts
  // as 0 bytes. Types 50 and 51 come here just for coordinate axes, because layOut sizes such
  // items itself.
  static constexpr int kElement[] = {0, 1, 1, 2, 2, 4, 8, 4, 8, 8, 16, 3, 4};
  if (type >= 0 && type <= 12) return n * kElement[type];
  switch (type) {
    case 50:
      return 2 * n + 4;
    case 51:
      return n + 1;
    case 52:
      return 2 * n + 8;
    case 53:
      return 4 * n + 16;
    default:
      return 0;
  }
}

// Also low enough for arithmetic: multiplied by the largest element size, 16, it gives 2^44, far
// from overflowing int64_t.
constexpr int64_t kTooLarge = int64_t{1} << 40;  // beyond any 32-bit block

// Starts at axis 1, because axis 0 is the item's own values. An item of one dimension has no
// coordinates and gives 0.
int64_t coordinateBytes(const Descriptor& d) {
  int64_t bytes = 0;
  for (int axis = 1; axis < d.nbrDim; ++axis) bytes += valueBytes(d.types[axis], d.nPts[axis]);
  return bytes;
}

// The size of an item whose directory entry settles it: the values, as many as all axes' points
// multiplied, then the coordinates. With type 5 (4 bytes) on both axes and 4 by 3 points, that is
// 12 * 4 + 3 * 4 = 60 bytes.
int64_t staticSize(const Descriptor& d) {
  int64_t points = 1;
  for (int axis = 0; axis < d.nbrDim; ++axis) {
    // Divides before multiplying, so the product stops at kTooLarge instead of overflowing; layOut
    // then refuses the item for its size. An axis of zero points makes the product zero and must
    // be kept out of the division.
    points =
        d.nPts[axis] != 0 && points > kTooLarge / d.nPts[axis] ? kTooLarge : points * d.nPts[axis];
  }
  return valueBytes(d.types[0], points) + coordinateBytes(d);
}

// Lays the directory's items out over a block's bytes, by the size rules of stored items,
// and checks that they fill it exactly (unless not `exact`: then where they end). Without
// bytes, the size of a new, zero-filled block.
int64_t layOut(const Directory& directory, const unsigned char* bytes, int64_t size,
               const std::string& where, bool exact = true) {
  // The offset where the next item starts. When there are bytes, the test at the end of each round
  // keeps it within `size`, so each item's length is looked for inside the block.
  int64_t p = 0;
  // Reads a stored length at `at`. Without bytes it gives 0, as a zero-filled block would, so an
  // item with a count then takes its 4-byte prefix and whatever coordinates it has.
  auto int32At = [&](int64_t at, const Descriptor& d) {
    if (bytes == nullptr) return int32_t{0};
    if (at + 4 > size) fault(where + ": the length of item \"" + d.name + "\" lies past the end");
    return static_cast<int32_t>(little_endian::load<uint32_t>(bytes + at));
  };
  for (const Descriptor& d : directory.entries) {
    const int type = d.types[0];
    const int64_t n = d.nPts[0];
    int64_t itemSize = 0;
    // Tested before the type, so a size prefix overrides the text rules. A count of 10 in an item
    // without coordinates takes 4 + 10 = 14 bytes.
    if (d.sizePrefixed != 0) {
      const int32_t count = int32At(p, d);
      if (count < 0)
        fault(where + ": item \"" + d.name + "\" has a negative size (" + str(count) + ")");
      itemSize = 4 + int64_t{count} + coordinateBytes(d);
    } else if (type == 50) {
      // Type 50 has 2-byte characters. With points given, the item is just those characters, with
      // no count; otherwise a stored character count comes first, so 5 characters take 4 + 10 = 14
      // bytes.
      if (n > 0) {
        itemSize = 2 * n;
      } else {
        const int32_t count = int32At(p, d);
        if (count < 0)
          fault(where + ": text item \"" + d.name + "\" has a negative length (" + str(count) +
                ")");
        itemSize = 4 + 2 * int64_t{count};
      }
    } else if (type == 51) {
      // Type 51 has 1-byte characters. Without points it runs up to and including its first NUL,
      // so "abc" takes 4 bytes, and in a zero-filled block it is the NUL alone.
      if (n > 0) {
        itemSize = n + coordinateBytes(d);
      } else if (bytes == nullptr) {
        itemSize = 1;
      } else {
        // The search is bounded by the block, and an item that starts right at its end has no
        // bytes to search.
        const void* nul =
            p < size ? std::memchr(bytes + p, 0, static_cast<size_t>(size - p)) : nullptr;
        if (nul == nullptr) fault(where + ": text item \"" + d.name + "\" has no terminating NUL");
        itemSize = static_cast<const unsigned char*>(nul) - (bytes + p) + 1;
      }
    } else {
      itemSize = staticSize(d);
    }
    p += itemSize;
    // Tested after each item and not just at the end, because the next item's length is read at
    // this offset.
    if (bytes != nullptr && p > size) {
      fault(where + ": item \"" + d.name + "\" ends at byte " + str(p) + ", past the " + str(size) +
            " bytes there");
    }
    // Without bytes there is no block size to stop at, so this limit is what keeps the running sum
    // from growing without bound.
    if (p > kTooLarge) fault(where + ": item \"" + d.name + "\" is too large for a block");
  }
  // Items that end short of the block are a fault too, unless the caller wants to learn where they
  // end.
  if (exact && bytes != nullptr && p != size) {
    fault(where + ": the items take " + str(p) + " of its " + str(size) + " bytes");
  }
  return p;
}

// Reads ranges of the container. The size is taken once, on opening, and the header's regions are
// held against that value.
class File {
 public:
  explicit File(const std::string& path) : stream_(text::filePath(path), std::ios::binary) {
    if (!stream_) fault("cannot be read");
    stream_.seekg(0, std::ios::end);
    size_ = static_cast<int64_t>(stream_.tellg());
  }
  int64_t size() const { return size_; }
  // `count` bytes at `offset`, which the caller has checked lie inside the file.
  std::vector<unsigned char> read(int64_t offset, int64_t count) {
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    // A stream left in a failed state would ignore the seek, so its state is reset first.
    stream_.clear();
    stream_.seekg(offset);
    stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // Fewer bytes than asked for, as when the file shrinks after it was opened, is a fault; a
    // partly filled buffer is not returned.
    if (stream_.gcount() != count)
      fault("reading " + str(count) + " bytes at offset " + str(offset) + " failed");
    return bytes;
  }

 private:
  std::ifstream stream_;
  int64_t size_ = 0;
};

// Expands a compressed header directory: a 4-byte little-endian length of the expanded bytes, then
// a zlib stream. The result has exactly that length, or a fault is raised.
std::vector<unsigned char> inflateDirectory(const unsigned char* region, int64_t size) {
  if (size < 4) fault("compressed header directory: no room for its length");
  const auto expected = static_cast<int32_t>(little_endian::load<uint32_t>(region));
  if (expected < 0) fault("compressed header directory: negative length " + str(expected));
  // No header directory is this large; a length beyond it is taken as damage.
  constexpr int64_t kLargest = int64_t{64} << 20;
  if (expected > kLargest)
    fault("compressed header directory: a length of " + str(expected) + " bytes");
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) fault("compressed header directory: zlib cannot start");
  // Ended on every way out from here, a failed allocation among them.
  const struct Ender {
    z_stream& started;
    ~Ender() { inflateEnd(&started); }
  } ender{stream};
  // zlib declares its input pointer without const, though inflate does not write through it.
  stream.next_in = const_cast<unsigned char*>(region + 4);
  stream.avail_in = static_cast<uInt>(size - 4);
  std::vector<unsigned char> out;
  // Runs until the stream ends, fails, or gives more than the stated length. Input that runs out
  // makes inflate return Z_BUF_ERROR, which ends the loop as well. Output can pass the stated
  // length by at most one 16384-byte chunk.
  int status = Z_OK;
  // Grows by what really comes out, so a false length sizes nothing.
  while (status == Z_OK) {
    unsigned char chunk[16384];
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (static_cast<int64_t>(out.size()) > expected) break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  const std::string message = stream.msg != nullptr ? stream.msg : "";
  // Output that is already too long is left to the length test below, since the loop then stopped
  // on purpose and the stream itself may be sound. Without a zlib message, the stream just ran out
  // of input.
  if (status != Z_STREAM_END && static_cast<int64_t>(out.size()) <= expected) {
    fault("compressed header directory: the zlib stream " +
          (message.empty() ? std::string("ends early") : "is damaged (" + message + ")"));
  }
  if (static_cast<int64_t>(out.size()) != expected) {
    fault("compressed header directory: inflates to " +
          std::string(static_cast<int64_t>(out.size()) > expected ? "more than " : "") +
          str(static_cast<int64_t>(out.size())) + " bytes, its length says " + str(expected));
  }
  return out;
}

// The header's numbers as stored. Once checkHeader has returned them, the sizes and the subfile
// count are not negative and the regions follow one another up to the file's end.
struct Header {
  int32_t flags, nbrSubfiles;
  int64_t headerDirectoryOffset, subfileDirectoryOffset, headerBlockOffset, firstSubfileOffset,
      tableOffset;
  int32_t headerDirectorySize, subfileDirectorySize, headerBlockSize, tableSize;
};

// Checks the fixed header and that its regions tile the rest of the file. Later steps read by
// these offsets without testing them again, so a test dropped here would leave those reads
// unguarded.
Header checkHeader(File& file) {
  if (file.size() < kHeaderSize)
    fault("the file is " + str(file.size()) + " bytes, shorter than the 504-byte header");
  const std::vector<unsigned char> bytes = file.read(0, kHeaderSize);
  const unsigned char* b = bytes.data();
  // Comes before the checksum, so that a file of another kind is named as such and not as a
  // damaged container.
  if (!startsWithContainerSignature(b, bytes.size()))
    fault("the signature is not \"Tavik File v1.0\"");
  // The field is 8 bytes while Adler-32 has 32 bits, so the comparison also requires the upper
  // half to be zero.
  const uint64_t stored = little_endian::load<uint64_t>(b + kChecksummedHeader);
  const uint32_t computed = adler(b, kChecksummedHeader);
  if (stored != computed)
    fault("header checksum: stored " + hex(stored) + ", computed " + hex(computed));
  if (b[422] != 0) fault("machine code " + str(b[422]) + ": only 0 (little-endian) is defined");
  Header h{};
  h.flags = static_cast<int32_t>(little_endian::load<uint32_t>(b + 424));
  h.nbrSubfiles = static_cast<int32_t>(little_endian::load<uint32_t>(b + 428));
  h.headerDirectoryOffset = static_cast<int64_t>(little_endian::load<uint64_t>(b + 440));
  h.subfileDirectoryOffset = static_cast<int64_t>(little_endian::load<uint64_t>(b + 448));
  h.headerBlockOffset = static_cast<int64_t>(little_endian::load<uint64_t>(b + 456));
  h.firstSubfileOffset = static_cast<int64_t>(little_endian::load<uint64_t>(b + 464));
  h.tableOffset = static_cast<int64_t>(little_endian::load<uint64_t>(b + 472));
  h.headerDirectorySize = static_cast<int32_t>(little_endian::load<uint32_t>(b + 480));
  h.subfileDirectorySize = static_cast<int32_t>(little_endian::load<uint32_t>(b + 484));
  h.headerBlockSize = static_cast<int32_t>(little_endian::load<uint32_t>(b + 488));
  h.tableSize = static_cast<int32_t>(little_endian::load<uint32_t>(b + 492));

  if (h.nbrSubfiles < 0) fault("the header counts " + str(h.nbrSubfiles) + " subfiles");
  // Each subfile's tValue must be kept somewhere, in the table, in its record, or in both;
  // checkFields compares the two when both are there.
  if ((h.flags & (kTValueTable | kSubfileTValue)) == 0)
    fault("flags " + hex(static_cast<uint32_t>(h.flags)) + " keep no tValue");
  // sizeOf finds a variable record's end by its size field or by the next record's offset, so one
  // of them must exist.
  if ((h.flags & kVariableSize) != 0 && (h.flags & (kIndexTable | kSubfileSize)) == 0) {
    fault("variable-size subfiles with neither an offset column nor size fields");
  }
  if (h.firstSubfileOffset != kHeaderSize)
    fault("the first subfile offset is " + str(h.firstSubfileOffset) + ", not 504");
  const std::pair<const char*, int32_t> sizes[] = {
      {"header data directory", h.headerDirectorySize},
      {"subfile data directory", h.subfileDirectorySize},
      {"header data block", h.headerBlockSize},
      {"subfile table", h.tableSize}};
  for (const auto& [name, size] : sizes) {
    if (size < 0) fault(std::string("the ") + name + " has a negative size (" + str(size) + ")");
  }
  // Bounds the one offset that no other region fixes; the regions after the table are then reached
  // by adding sizes to it.
  if (h.tableOffset < kHeaderSize || h.tableOffset > file.size()) {
    fault("the subfile table offset " + str(h.tableOffset) + " lies outside the file");
  }
  // Each region's end is taken only once its start is known to be where it belongs, so no
  // sum of stored numbers can overflow.
  const struct {
    const char* name;
    int64_t offset;
    int32_t size;
  } chain[] = {{"header data directory", h.headerDirectoryOffset, h.headerDirectorySize},
               {"subfile data directory", h.subfileDirectoryOffset, h.subfileDirectorySize},
               {"header data block", h.headerBlockOffset, h.headerBlockSize}};
  // With a table of 160 bytes at 10000, the header directory must start at 10160, and if that
  // holds 300 bytes, the subfile directory at 10460. A gap or an overlap is a fault either way.
  int64_t expected = h.tableOffset + h.tableSize;
  for (const auto& region : chain) {
    if (region.offset != expected) {
      fault(std::string("the ") + region.name + " starts at " + str(region.offset) +
            ", not right after the region before it (" + str(expected) + ")");
    }
    expected = region.offset + region.size;
  }
  // The last 8 bytes are the directory region's checksum. Requiring an exact match with the file's
  // size proves that the whole chain lies inside the file.
  const int64_t end = expected + 8;
  if (end != file.size())
    fault("the file is " + str(file.size()) + " bytes, its regions end at " + str(end));
  return h;
}

struct Directories {
  Directory header, subfiles;
};

// Reads both directories, the header block and their common checksum in one piece, which works
// because checkHeader has proved that they adjoin. The checksum is tested before anything is
// parsed, so damage is reported as such and not as an odd descriptor.
Directories checkDirectoryRegion(File& file, const Header& h) {
  // The first term is widened so that the whole sum is done in 64 bits; the three sizes together
  // may exceed 32.
  const int64_t n = int64_t{h.headerDirectorySize} + h.subfileDirectorySize + h.headerBlockSize + 8;
  const std::vector<unsigned char> region = file.read(h.headerDirectoryOffset, n);
  const uint64_t stored = little_endian::load<uint64_t>(region.data() + n - 8);
  const uint32_t computed = adler(region.data(), static_cast<size_t>(n - 8));
  if (stored != computed)
    fault("directory region checksum: stored " + hex(stored) + ", computed " + hex(computed));

  Directories directories;
  // The flag concerns the header directory alone; the subfile directory is parsed from the region
  // as it stands. headerDirectorySize is the stored, compressed size, so the regions after it are
  // found the same way in both cases.
  if ((h.flags & kCompressedDirectory) != 0) {
    const std::vector<unsigned char> inflated =
        inflateDirectory(region.data(), h.headerDirectorySize);
    Cursor in(inflated.data(), inflated.size(), "header data directory");
    directories.header = parseDirectory(in);
  } else {
    Cursor in(region.data(), static_cast<size_t>(h.headerDirectorySize), "header data directory");
    directories.header = parseDirectory(in);
  }
  Cursor in(region.data() + h.headerDirectorySize, static_cast<size_t>(h.subfileDirectorySize),
            "subfile data directory");
  directories.subfiles = parseDirectory(in);
  layOut(directories.header, region.data() + h.headerDirectorySize + h.subfileDirectorySize,
         h.headerBlockSize, "header data block");
  // Fixed records all get one size computed without looking at their bytes, which would be wrong
  // for such items. The reverse is accepted: the variable flag over items that are all fixed.
  if (directories.subfiles.hasVariableSize && (h.flags & kVariableSize) == 0) {
    fault("the subfile directory has items of variable size, but the flags say fixed size");
  }
  return directories;
}

// The fields come in the order checksum, tag, tValue, size, each present by its flag; all four
// take 24 bytes. The size is last, so it is found 4 bytes before the data.
int recordHeaderSize(int32_t flags) {
  return ((flags & kSubfileChecksum) ? 8 : 0) + ((flags & kSubfileMagic) ? 4 : 0) +
         ((flags & kSubfileTValue) ? 8 : 0) + ((flags & kSubfileSize) ? 4 : 0);
}

// The subfile table: a column of record offsets, one of tValues, or both; an entry a subfile.
class SubfileTable {
 public:
  SubfileTable(File& file, const Header& h)
      : offsetColumn_((h.flags & kIndexTable) != 0),
        tValueColumn_((h.flags & kTValueTable) != 0),
        count_(h.nbrSubfiles) {
    const int64_t entry = (offsetColumn_ ? 8 : 0) + (tValueColumn_ ? 8 : 0);
    // An exact size is what keeps the accessors' unchecked reads inside the table for each i below
    // the count. With both columns, 1000 subfiles need 16000 bytes.
    if (h.tableSize != entry * count_) {
      fault("the subfile table holds " + str(h.tableSize) + " bytes; " + str(count_) +
            " subfiles need " + str(entry * count_));
    }
    bytes_ = file.read(h.tableOffset, h.tableSize);
  }

  bool hasOffsets() const { return offsetColumn_; }
  bool hasTValues() const { return tValueColumn_; }
  // Meaningful only when hasOffsets() is true; without that column these bytes belong to the
  // tValues.
  int64_t offset(int64_t i) const {
    return static_cast<int64_t>(little_endian::load<uint64_t>(bytes_.data() + 8 * i));
  }
  uint64_t tValueBits(int64_t i) const {
    // The tValue column starts after the whole offset column, not interleaved with it: with 100
    // subfiles and both columns, entry 3 lies at 800 + 24 = 824.
    return little_endian::load<uint64_t>(bytes_.data() + (offsetColumn_ ? 8 * count_ : 0) + 8 * i);
  }

 private:
  bool offsetColumn_;
  bool tValueColumn_;
  int64_t count_;
  std::vector<unsigned char> bytes_;
};

// The subfile records, which follow one another from the end of the header, each checked
// against the flags, the table and the subfile directory.
class RecordCheck {
 public:
  // Keeps references, so the file, the header and the directory must outlive it. For fixed-size
  // subfiles the data size is computed once, from the directory alone.
  RecordCheck(File& file, const Header& h, const Directory& subfiles)
      : file_(file),
        h_(h),
        subfiles_(subfiles),
        table_(file, h),
        header_(recordHeaderSize(h.flags)),
        fixedData_(variable() ? 0 : layOut(subfiles, nullptr, 0, "subfile data directory")) {}

  // Checks subfile i's record, which starts at `start`, and returns its size.
  int64_t check(int64_t i, int64_t start) {
    const std::string where = "subfile " + str(i);
    // The fields before the data must fit first, because sizeOf may read the size field from them.
    if (start + header_ > h_.tableOffset) {
      fault(where + ": its record starts at " + str(start) + ", past the records' end");
    }
    if (table_.hasOffsets() && table_.offset(i) != start) {
      fault(where + ": the table puts its record at " + str(table_.offset(i)) + ", it starts at " +
            str(start));
    }
    const int64_t size = sizeOf(i, start, where);
    // Must come before the read, which allocates the whole record and expects the range to lie
    // inside the file.
    if (start + size > h_.tableOffset) {
      fault(where + ": its record of " + str(size) + " bytes runs past the records' end at " +
            str(h_.tableOffset));
    }
    const std::vector<unsigned char> record = file_.read(start, size);
    // Runs before the checksum test: a wrong next offset cuts the record at the wrong place and
    // spoils its checksum too, and the fault should name the offset. The other ways of sizing do
    // not rest on the offset column alone.
    if (variable() && table_.hasOffsets() && (h_.flags & kSubfileSize) == 0)
      checkItemsEnd(i, start, record, where);
    checkFields(record, i, size, where);
    layOut(subfiles_, record.data() + header_, size - header_, where + " data");
    return size;
  }

 private:
  bool variable() const { return (h_.flags & kVariableSize) != 0; }

  // The whole record's size: fixed, its size field's (which the offset column, when there is
  // one, must then agree with), or up to the next record's offset.
  int64_t sizeOf(int64_t i, int64_t start, const std::string& where) {
    if (!variable()) return header_ + fixedData_;
    if ((h_.flags & kSubfileSize) != 0) {
      const std::vector<unsigned char> head = file_.read(start, header_);
      // The size field is the last one before the data and counts the data alone: with a 24-byte
      // record header, a field of 100 means a record of 124 bytes.
      const auto field =
          static_cast<int32_t>(little_endian::load<uint32_t>(head.data() + header_ - 4));
      if (field < 0) fault(where + ": a negative size field");
      return header_ + int64_t{field};
    }
    // The last record has no next offset and ends where the table starts.
    const int64_t next = i + 1 < h_.nbrSubfiles ? table_.offset(i + 1) : h_.tableOffset;
    // The next offset has not been checked yet. Keeping it between this record's data and the
    // table means the size returned covers at least the fields and stays inside the records.
    if (next < start + header_ || next > h_.tableOffset) {
      fault(where + ": the next record's offset " + str(next) + " does not follow this one's (" +
            str(start) + ")");
    }
    return next - start;
  }

  // Where a record's items end, by the size rules of stored items; none when they do not fit
  // in these bytes.
  std::optional<int64_t> itemsEnd(const std::vector<unsigned char>& bytes) const {
    // Uses layOut's fault as an answer and not as a verdict on the file; its text is dropped, so
    // no name is passed for it.
    try {
      return header_ + layOut(subfiles_, bytes.data() + header_,
                              static_cast<int64_t>(bytes.size()) - header_, "", false);
    } catch (const Fault&) {
      return std::nullopt;
    }
  }

  // With the offset column alone sizing a record, its items tell where it really ends. Items
  // that end elsewhere name the offset, unless the record's checksum over them fails too
  // (then its bytes are damaged, and the checksum names that).
  void checkItemsEnd(int64_t i, int64_t start, const std::vector<unsigned char>& record,
                     const std::string& where) {
    const auto size = static_cast<int64_t>(record.size());
    std::optional<int64_t> length = itemsEnd(record);
    std::vector<unsigned char> more;
    if (!length) {
      // Items that run past the next offset may end a little further on.
      constexpr int64_t kLookPast = int64_t{1} << 20;
      // Looks at most 1 MiB past the supposed end, and not beyond the records, so one bad offset
      // does not cause a huge read.
      const int64_t reach = std::min(h_.tableOffset - start, size + kLookPast);
      // Nothing follows to look at, as with the last record. The items' fault is then raised by
      // check() itself, when it lays out the record's data.
      if (reach <= size) return;
      more = file_.read(start, reach);
      length = itemsEnd(more);
    }
    if (!length || *length == size) return;
    const unsigned char* bytes = more.empty() ? record.data() : more.data();
    // Tests the stored checksum over the length the items give. A match shows that the record is
    // whole and the offset is wrong. The length includes the record's fields, so with a checksum
    // it is at least 8 and the subtraction cannot go negative.
    if ((h_.flags & kSubfileChecksum) != 0 &&
        little_endian::load<uint64_t>(bytes) !=
            adler(bytes + 8, static_cast<size_t>(*length - 8))) {
      return;
    }
    // For a record at 504 whose items take 90 bytes while the next offset gives it 100, this names
    // byte 594 against 604.
    fault(where + ": its items end at byte " + str(start + *length) + ", " +
          (i + 1 < h_.nbrSubfiles ? "the table puts the next record at " : "the records end at ") +
          str(start + size));
  }

  // The fields before the record's data, those the flags keep: checksum, tag, tValue, size.
  void checkFields(const std::vector<unsigned char>& record, int64_t i, int64_t size,
                   const std::string& where) {
    // Reads in the stored order of the fields; each present field must be consumed, or the ones
    // after it are read from the wrong place.
    Cursor in(record.data(), record.size(), where);
    if (h_.flags & kSubfileChecksum) {
      const uint64_t stored = little_endian::load<uint64_t>(in.take(8, "the checksum"));
      // Covers everything after the checksum's own 8 bytes: the other fields and the data.
      const uint32_t computed = adler(record.data() + 8, record.size() - 8);
      if (stored != computed)
        fault(where + ": record checksum: stored " + hex(stored) + ", computed " + hex(computed));
    }
    if (h_.flags & kSubfileMagic) {
      const auto tag = static_cast<uint32_t>(in.i32("the tag"));
      if (tag != kRecordTag) fault(where + ": the record tag is " + hex(tag) + ", not \"Sub0\"");
    }
    if (h_.flags & kSubfileTValue) {
      const uint64_t bits = little_endian::load<uint64_t>(in.take(8, "the tValue"));
      // Compares bits and not doubles, so a NaN equals its own copy, while 0.0 and -0.0 count as
      // different.
      if (table_.hasTValues() && bits != table_.tValueBits(i)) {
        fault(where + ": tValue " + text::number(asDouble(bits)) + " in its record, " +
              text::number(asDouble(table_.tValueBits(i))) + " in the table");
      }
    }
    if (h_.flags & kSubfileSize) {
      const int32_t stored = in.i32("the size");
      // Matters for fixed-size subfiles, where the size comes from the directory. With variable
      // size the record was sized by this very field, so the two agree.
      if (stored != size - header_) {
        fault(where + ": the size field says " + str(stored) + ", the record holds " +
              str(size - header_));
      }
    }
  }

  File& file_;
  const Header& h_;
  const Directory& subfiles_;
  const SubfileTable table_;
  const int header_;
  const int64_t fixedData_;
};

// Walks the records in order, each starting where the one before ended, so an error in one size
// would shift all that follow; the first fault stops the walk. `progress` may be empty, and is
// called after a record has passed with the number done and the total.
void checkRecords(File& file, const Header& h, const Directory& subfiles,
                  const std::function<void(int64_t, int64_t)>& progress) {
  RecordCheck records(file, h, subfiles);
  int64_t start = kHeaderSize;
  for (int64_t i = 0; i < h.nbrSubfiles; ++i) {
    start += records.check(i, start);
    if (progress) progress(i + 1, h.nbrSubfiles);
  }
  // Leaves no unclaimed bytes between the last record and the table. With no subfiles the table
  // must start right at 504.
  if (start != h.tableOffset) {
    fault("the subfile records end at " + str(start) + ", the table starts at " +
          str(h.tableOffset));
  }
}

}  // namespace

// Returns faults in the report instead of throwing them. The report is filled as the check goes,
// so one with a fault still carries the file size, subfile count and flags if they were reached
// before it.
VerifyReport verifyContainer(const std::string& path,
                             const std::function<void(int64_t, int64_t)>& progress) {
  VerifyReport report;
  try {
    // A journal beside it: a writer ended without closing it. Its bytes are then the
    // writer's work in progress, and only a recovery makes them a container again.
    const JournalSummary journal = readJournal(path);
    using State = JournalSummary::State;
    // Decided before the container is opened. A journal that orvlib passes over leaves a note and
    // the check goes on; any other ends it here, with the advice that fits its state, and the
    // container's bytes are not looked at.
    switch (journal.state) {
      case State::kNone:
        break;
      case State::kUnfinished:
      case State::kCommitted:
        report.note = describe(journal) + "; orvlib passes over it, orvtool recover removes it";
        break;
      case State::kUnreadable:
      case State::kPending:
        fault("not closed: " + describe(journal) + "; run orvtool recover");
      case State::kNotAJournal:
        fault(describe(journal) + " (" + journal.path +
              "): orvlib cannot open the container for writing while it is there; move it away");
      case State::kOtherVersion:
      case State::kOtherFile:
      case State::kChanged:
      case State::kDamagedStart:
      case State::kNotFitting:
        fault(describe(journal) + "; orvtool recover --discard-journal removes it");
    }
    File file(path);
    report.fileSize = file.size();
    const Header header = checkHeader(file);
    report.subfiles = header.nbrSubfiles;
    report.flags = header.flags;
    const Directories directories = checkDirectoryRegion(file, header);
    checkRecords(file, header, directories.subfiles, progress);
  } catch (const Fault& f) {
    report.fault = f.what;
  } catch (const std::bad_alloc&) {
    // Buffers are sized from numbers in the file, so a very large record or region can exhaust
    // memory; that becomes a fault of its own instead of ending the program.
    report.fault = "out of memory while checking it";
  }
  return report;
}

}  // namespace orvtool
