// Writes the seed corpora that are made rather than kept: containers of every record layout
// (written through the C interface, one with its header directory compressed as other
// writers store it), inputs for the round trip, and the journals a killed writer leaves, as
// the journal target makes them (a byte naming the layout and crash point, then the journal).
//   make_seeds <container folder> <round-trip folder> <journal folder>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "journal_session.h"
#include "orvlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Covers one-axis entries. An `nPts` of 0 leaves the axis's point count unset, as the two ASCII
// string entries do.
DataDescriptor* item(const char* name, int type, int nPts) {
  DataDescriptor* d = orv_createDataDescriptor(name, 1);
  orv_setAxisType(d, 0, type);
  if (nPts > 0) orv_setAxisNPts(d, 0, nPts);
  return d;
}

// The entry names, types and counts here must agree with the header writes in `writeContainer`.
// "Map" mixes three axis types with 1, 3 and 2 points.
DataDirectory* headerDirectory() {
  DataDirectory* directory = orv_createDataDirectory(0);
  orv_addEntry(directory, item("Gain", TYPE_DOUBLE, 1));
  orv_addEntry(directory, item("Operator", TYPE_ASCII_STRING, 0));
  orv_addEntry(directory, item("Site", TYPE_STRING, 6));
  DataDescriptor* map = orv_createDataDescriptor("Map", 3);
  orv_setAxisType(map, 0, TYPE_SHORT);
  orv_setAxisNPts(map, 0, 1);
  orv_setAxisType(map, 1, TYPE_FLOAT);
  orv_setAxisNPts(map, 1, 3);
  orv_setAxisType(map, 2, TYPE_DOUBLE);
  orv_setAxisNPts(map, 2, 2);
  orv_addEntry(directory, map);
  return directory;
}

// `variable` adds the one entry whose length differs from record to record. The 8 points of
// "Spectrum" must match the `values` array in `writeContainer`.
DataDirectory* subfileDirectory(bool variable) {
  DataDirectory* directory = orv_createDataDirectory(0);
  if (variable) orv_addEntry(directory, item("Label", TYPE_ASCII_STRING, 0));
  orv_addEntry(directory, item("Flags", TYPE_BOOLEAN, 2));
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, 8);
  orv_setAxisName(spectrum, 1, "Wavenumber");
  orv_setAxisUnits(spectrum, 1, "cm-1");
  orv_setAxisMinValue(spectrum, 1, 400.0);
  orv_setAxisMaxValue(spectrum, 1, 4000.0);
  orv_addEntry(directory, spectrum);
  return directory;
}

bool writeContainer(const std::string& path, int flags, bool variable, int subfiles) {
  OrvFile* file = orv_create(path.c_str(), "Bench 7", "Acquire 2.1", "Seed container",
                             headerDirectory(), subfileDirectory(variable), 4, flags);
  // A failed create is recognised by a pointer with all bits set, so a null check would miss it.
  if (file == reinterpret_cast<OrvFile*>(~uintptr_t{0})) return false;
  DataBlock* header = orv_getHeaderDataBlock(file);
  const double gain = 2.5;
  orv_writeParam(header, "Gain", 0, &gain, 1);
  orv_writeAsciiString(header, "Operator", "M. Lenz");
  orv_writeString(header, "Site", "Lab 3");
  const float x[] = {1.0f, 2.0f, 4.0f};
  // Axis 1 of "Map" is the float axis with 3 points, hence a float array of 3.
  orv_writeAxis(header, "Map", 1, 0, x, 3);
  for (int i = 0; i < subfiles; ++i) {
    DataBlock* block = orv_getSubfileDataBlock(file);
    // The label is as long as the index: record 0 gets an empty one, record 2 gets "LL". Record
    // sizes so differ within one container.
    if (variable)
      orv_writeAsciiString(block, "Label", std::string(static_cast<size_t>(i), 'L').c_str());
    float values[8];
    // Values tell the records apart: record 2 holds 20 to 27.
    for (int k = 0; k < 8; ++k) values[k] = static_cast<float>(10 * i + k);
    orv_writeParam(block, "Spectrum", 0, values, 8);
    orv_writeSubfile(file, i, 1.0 + 2 * i);
  }
  return orv_close(file) == 0;
}

// A file that can't be opened gives an empty result, not an error.
Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncation keeps the tail of a longer file from an earlier run out of the new one. The stream is
// flushed and closed on return.
void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Little-endian: the loop starts at the highest byte, so the bytes 2C 01 00 00 give 300. Width 4
// is sign-extended, so four FF bytes give -1.
int64_t get(const Bytes& b, size_t at, int width) {
  uint64_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = (v << 8) | b[at + static_cast<size_t>(k)];
  return width == 4 ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
}

// The inverse of `get`, low byte first: 300 in width 4 becomes 2C 01 00 00. Bits above the width
// are dropped.
void put(Bytes& b, size_t at, int width, int64_t value) {
  for (int k = 0; k < width; ++k)
    b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
}

// Adler-32 fills only the low four of the eight bytes stored; the upper four are zero.
void putChecksum(Bytes& b, size_t at, size_t from, size_t length) {
  put(b, at, 8, static_cast<int64_t>(adler32(1, b.data() + from, static_cast<uInt>(length))));
}

// The same container with its header directory stored as a length and a zlib stream.
Bytes compressHeaderDirectory(const Bytes& plain) {
  const size_t start = static_cast<size_t>(get(plain, 440, 8));
  const size_t size = static_cast<size_t>(get(plain, 480, 4));
  // `packedSize` goes into `compress2` as the capacity and comes out as the length used, hence the
  // resize after it. `compressBound` covers the worst case, so the stream fits.
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, plain.data() + start, static_cast<uLong>(size), 9);
  packed.resize(packedSize);
  // The unpacked length goes in front because a zlib stream doesn't carry it.
  Bytes region(4);
  put(region, 0, 4, static_cast<int64_t>(size));
  region.insert(region.end(), packed.begin(), packed.end());

  Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(start));
  out.insert(out.end(), region.begin(), region.end());
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(start + size), plain.end());
  // Negative when the directory shrinks, so both sizes are made signed before subtracting. A
  // 300-byte directory packed into 180 gives a region of 184 and a delta of -116.
  const int64_t delta = static_cast<int64_t>(region.size()) - static_cast<int64_t>(size);
  put(out, 424, 4, get(out, 424, 4) | FLAG_COMPRESSED_DIRECTORY);
  // The stored size counts the four-byte length prefix too. The start at 440 stays, since nothing
  // before the directory moves.
  put(out, 480, 4, static_cast<int64_t>(region.size()));
  put(out, 448, 8, get(out, 448, 8) + delta);
  put(out, 456, 8, get(out, 456, 8) + delta);
  // Must follow the edits above, which all lie in the 496 bytes it sums.
  putChecksum(out, 496, 0, 496);
  // The last eight bytes hold the sum of everything from the directory up to them. With 1000 bytes
  // and a start of 504, it covers 488 bytes and is stored at 992.
  putChecksum(out, out.size() - 8, start, out.size() - 8 - start);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: make_seeds <container folder> <round-trip folder> <journal folder>\n");
    return 2;
  }
  const std::filesystem::path containers = argv[1], roundTrips = argv[2], journals = argv[3];
  std::filesystem::create_directories(containers);
  std::filesystem::create_directories(roundTrips);
  std::filesystem::create_directories(journals);

  // Local to `main` and unrelated to `journal_fuzz::Layout`, which is therefore written qualified
  // below.
  struct Layout {
    const char* name;
    int flags;
    bool variable;
    int subfiles;
  };
  // The names become file names, and "table" and "variable-offsets" are read back below for the
  // compressed seeds, so a rename must be made in both places.
  const Layout layouts[] = {
      {"empty", FLAG_TVALUE_TABLE, false, 0},
      {"table", FLAG_TVALUE_TABLE, false, 3},
      {"both-columns", FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, false, 3},
      {"record-fields",
       FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC | FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE, false,
       3},
      {"tvalue-in-records", FLAG_SUBFILE_TVALUE, false, 4},
      {"variable-sizes", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_MAGIC, true, 3},
      {"variable-offsets", FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM, true, 3},
      {"variable-walk-checksum", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_CHECKSUM,
       true, 4},
      {"unknown-bits", FLAG_TVALUE_TABLE | 0x7000, false, 1},
  };
  int status = 0;
  // A failure sets the exit status but doesn't stop the remaining layouts.
  for (const Layout& layout : layouts) {
    const std::string path = (containers / (std::string(layout.name) + ".orv")).string();
    if (!writeContainer(path, layout.flags, layout.variable, layout.subfiles)) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      status = 1;
    }
  }
  // Needs the loop above to have written and closed its source container.
  writeAll((containers / "compressed.orv").string(),
           compressHeaderDirectory(readAll((containers / "table.orv").string())));
  writeAll((containers / "compressed-variable.orv").string(),
           compressHeaderDirectory(readAll((containers / "variable-offsets.orv").string())));

  // The round trip reads its choices from any bytes; seeds of a few lengths start it off.
  std::mt19937 random(20240601);
  // One generator with a fixed seed serves all lengths, so each run gives the same files, but
  // changing or reordering the lengths changes the bytes of those after.
  for (size_t length : {64, 256, 1024, 4096}) {
    Bytes bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    writeAll((roundTrips / ("random-" + std::to_string(length))).string(), bytes);
  }

  // The first byte's value picks the layout and the crash point in the target's order.
  orv::test::MemoryDisk disk;
  // Runs on across layouts instead of restarting. With 8 crash points each, the second layout's
  // third one, after 5 calls, gets 8 + 2 = 10.
  int point = 0;
  for (const journal_fuzz::Layout& layout : journal_fuzz::kLayouts) {
    const journal_fuzz::LayoutFiles files = journal_fuzz::makeFiles(disk, layout);
    for (const journal_fuzz::Crash& crash : files.crashes) {
      Bytes seed{static_cast<uint8_t>(point++)};
      // Only the journal follows the byte; the container of the crash isn't part of the seed.
      seed.insert(seed.end(), crash.journal.begin(), crash.journal.end());
      writeAll((journals / (std::string(layout.name) + "-after-" + std::to_string(crash.calls)))
                   .string(),
               seed);
    }
  }
  return status;
}
