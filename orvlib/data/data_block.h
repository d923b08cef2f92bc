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
  // The end of the last item laid out (offset(0) is 0).
  int32_t totalSize() const { return offset(static_cast<int32_t>(offsets_.size()) - 1); }
  // The fewest bytes a block laid out by the directory holds: each item at its smallest (no
  // bytes after a count, no text before a terminator). The static size may be far larger.
  static int64_t leastSize(const DataDirectory& directory);
  // Gives item i newSize bytes, moving the items behind it; the prefix is kept. The item's
  // own content is undefined until the caller writes it (a grown item is zero-filled).
  // The buffer grows with room to spare, and the offsets behind the item move lazily, so
  // that filling the items one after the other costs amortised time in the bytes moved.
  void resizeItem(int32_t index, int32_t newSize);

 private:
  static int64_t coordinateArraysSize(const DataDescriptor& descriptor);
  int64_t sizeAt(int32_t index, int32_t position) const;
  // Adds delta to the offsets of items after `index`.
  void shiftOffsetsAfter(int32_t index, int32_t delta);

  DataDirectory* directory_;
  // offsets_[i] + (i >= shiftFrom_ ? shift_ : 0) is the offset of item i. A resize brings up
  // to date only the offsets between its item and the pending shift's start (or those behind
  // that start, when fewer), so that resizing items in order costs constant time each.
  std::vector<int32_t> offsets_;
  size_t shiftFrom_ = 0;
  int32_t shift_ = 0;
  std::unique_ptr<DataArray> dataArray_;
};

}  // namespace orv
