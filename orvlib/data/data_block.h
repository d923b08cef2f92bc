#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_directory.h"
#include "io/data_array.h"

namespace orv {

// The bytes of one block (the header block, or one subfile's data), laid out item by item
// as its directory says. Item positions count from the data array's window, so a container
// may keep bytes of its own in front of the items.
class DataBlock {
 public:
  // Takes the array and computes the offsets from the bytes it holds.
  DataBlock(DataDirectory& directory, std::unique_ptr<DataArray> dataArray);

  DataDirectory& getDirectory() const { return *directory_; }
  DataArray& getDataArray() const { return *dataArray_; }

  // Position of item i in the window; offset(n) is the end of the last item.
  int32_t offset(int32_t index) const;
  // Size of item i in the current bytes (length fields and terminators included).
  int32_t itemSize(int32_t index) const;
  // Lays the items out again over the current bytes; every item must lie inside them.
  void computeOffsets();
  int32_t totalSize() const { return offsets_.back() - offsets_.front(); }
  // The fewest bytes a block laid out by the directory holds: each item at its smallest (no
  // bytes after a count, no text before a terminator). The static size may be far larger.
  static int64_t leastSize(const DataDirectory& directory);
  // Gives item i newSize bytes, moving the items behind it; the prefix is kept. The item's
  // own content is undefined until the caller writes it.
  void resizeItem(int32_t index, int32_t newSize);

 private:
  static int64_t coordinateArraysSize(const DataDescriptor& descriptor);
  int64_t sizeAt(int32_t index, int32_t position) const;

  DataDirectory* directory_;
  std::vector<int32_t> offsets_;
  std::unique_ptr<DataArray> dataArray_;
};

}  // namespace orv
