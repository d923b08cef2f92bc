#pragma once
// Small containers made through orvlib's C interface, and helpers that damage one and fix
// up the checksums around the damage, so that a test reaches the fault it means.
#include <cstdint>
#include <string>
#include <vector>

#include "orvlib.h"

namespace orvtool::test {

struct ContainerRecipe {
  int subfiles = 3;
  int points = 5;
  bool storedX = false;   // X stored with every subfile (doubles), else computed from 100 to 500
  bool variable = false;  // each subfile also holds a text of its own length
  int flags = FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE | FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC |
              FLAG_SUBFILE_SIZE | FLAG_SUBFILE_TVALUE;
};

// Header items: "Title" (text "Test run"), "Gain" (double 2.5), "Counts" (3 ints over axis
// "Channel"). Subfile i: "Spectrum" (floats i * 10 + k over "Wavelength" [nm]) and, when
// variable, "Note" ("note i"); its tValue is 1.5 * i.
void makeContainer(const std::string& path, const ContainerRecipe& recipe = {});

// Header fields of a container image.
constexpr size_t kFlagsAt = 424;
constexpr size_t kNbrSubfilesAt = 428;
constexpr size_t kHeaderDirectoryOffsetAt = 440;
constexpr size_t kTableOffsetAt = 472;
constexpr size_t kHeaderDirectorySizeAt = 480;
constexpr size_t kTableSizeAt = 492;
constexpr size_t kFirstRecord = 504;

void fixHeaderChecksum(std::vector<uint8_t>& image);
void fixDirectoryChecksum(std::vector<uint8_t>& image);
// The record that starts at `start` and is `size` bytes long (checksum field first).
void fixRecordChecksum(std::vector<uint8_t>& image, size_t start, size_t size);

}  // namespace orvtool::test
