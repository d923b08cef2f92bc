#include "data/data_block.h"

#include <cstring>

#include "base/exceptions.h"
#include "data/type_codes.h"

namespace orv {

DataBlock::DataBlock(DataDirectory& directory, std::unique_ptr<DataArray> dataArray)
    : directory_(&directory), dataArray_(std::move(dataArray)) {
  if (!dataArray_) throw NullPointerException("dataArray");
  computeOffsets();
}

int32_t DataBlock::offset(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= offsets_.size())
    throw IndexOutOfBoundsException("index");
  const auto i = static_cast<size_t>(index);
  return offsets_[i] + (i >= shiftFrom_ ? shift_ : 0);
}

int64_t DataBlock::coordinateArraysSize(const DataDescriptor& descriptor) {
  int64_t size = 0;
  for (int32_t j = 1; j < descriptor.nbrDim(); ++j) size += descriptor.axisDataSize(j);
  return size;
}

// Size of item `index` when it starts at window position `position`; the first rule that
// applies wins.
// A stored count below 0 gives a size below 0, which no block holds.
int64_t DataBlock::sizeAt(int32_t index, int32_t position) const {
  const DataDescriptor& d = directory_->getDataDescriptor(index);
  const int32_t type = d.axisType(0);
  const int32_t fixedLength = d.axisNPts(0);
  if (d.sizePrefixed() != 0) {
    const int32_t count = dataArray_->readInt(position);
    return count < 0 ? -1 : 4 + static_cast<int64_t>(count) + coordinateArraysSize(d);
  }
  if (type == TYPE_STRING) {
    if (fixedLength > 0) return 2 * static_cast<int64_t>(fixedLength);
    const int32_t count = dataArray_->readInt(position);
    return count < 0 ? -1 : 4 + 2 * static_cast<int64_t>(count);
  }
  if (type == TYPE_ASCII_STRING) {
    if (fixedLength > 0) return fixedLength + coordinateArraysSize(d);
    // Up to and including the first NUL; none before the end is a bounds failure.
    for (int32_t p = position;; ++p) {
      if (dataArray_->readByte(p) == 0) return p - position + 1;
    }
  }
  return d.staticSize();
}

int64_t DataBlock::leastSize(const DataDirectory& directory) {
  int64_t size = 0;
  for (int32_t i = 0; i < directory.nbrEntries(); ++i) {
    const DataDescriptor& d = directory.getDataDescriptor(i);
    const int32_t type = d.axisType(0);
    const int32_t fixedLength = d.axisNPts(0);
    const int64_t coordinates = coordinateArraysSize(d);
    int64_t item;
    if (d.sizePrefixed() != 0) {
      item = 4 + coordinates;
    } else if (type == TYPE_STRING) {
      item = fixedLength > 0 ? 2 * static_cast<int64_t>(fixedLength) : 4;
    } else if (type == TYPE_ASCII_STRING) {
      item = fixedLength > 0 ? fixedLength + coordinates : 1;
    } else {
      item = d.staticSize();
    }
    // A shape no block can hold, or a sum past any block.
    if (item < 0 || item > INT32_MAX || size > INT32_MAX) return INT64_MAX;
    size += item;
  }
  return size;
}

int32_t DataBlock::itemSize(int32_t index) const {
  return static_cast<int32_t>(sizeAt(index, offset(index)));
}

void DataBlock::computeOffsets() {
  const int32_t n = directory_->nbrEntries();
  std::vector<int32_t> offsets(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    // A stored length field is data like any other: an item must end inside the bytes.
    const int64_t size = sizeAt(i, offsets[i]);
    if (size < 0 || size > dataArray_->length() - offsets[i]) {
      throw IndexOutOfBoundsException("DataBlock.computeOffsets");
    }
    offsets[i + 1] = offsets[i] + static_cast<int32_t>(size);
  }
  offsets_ = std::move(offsets);
  shiftFrom_ = offsets_.size();
  shift_ = 0;
}

void DataBlock::shiftOffsetsAfter(int32_t index, int32_t delta) {
  const size_t from = static_cast<size_t>(index) + 1;
  const size_t end = offsets_.size();
  if (from >= shiftFrom_) {
    // The pending shift is settled up to `from`, and from there on grows by delta.
    for (size_t i = shiftFrom_; i < from; ++i) offsets_[i] += shift_;
    shiftFrom_ = from;
    shift_ += delta;
  } else if (shiftFrom_ - from <= end - shiftFrom_) {
    for (size_t i = from; i < shiftFrom_; ++i) offsets_[i] += delta;
    shift_ += delta;
  } else {
    // Fewer offsets behind the pending shift than in front of it: settle those instead.
    for (size_t i = shiftFrom_; i < end; ++i) offsets_[i] += shift_;
    shiftFrom_ = from;
    shift_ = delta;
  }
}

void DataBlock::resizeItem(int32_t index, int32_t newSize) {
  if (index < 0 || index >= directory_->nbrEntries()) throw IndexOutOfBoundsException("index");
  if (newSize < 0) throw IllegalArgumentException("newSize");
  const int32_t oldSize = itemSize(index);
  if (newSize == oldSize) return;
  const int64_t delta = static_cast<int64_t>(newSize) - oldSize;
  const int32_t prefix = dataArray_->offset();
  const int32_t total = totalSize();
  const int64_t newTotal = total + delta;
  if (prefix + newTotal > INT32_MAX) throw IllegalArgumentException("newSize");

  const int32_t start = offset(index);
  const int32_t tailStart = offset(index + 1);
  const size_t tailBytes = static_cast<size_t>(total - tailStart);
  const size_t tailTarget = static_cast<size_t>(prefix + start + newSize);
  if (delta > 0) dataArray_->growBuffer(static_cast<int32_t>(prefix + newTotal));
  uint8_t* bytes = dataArray_->buffer();
  if (tailBytes > 0) std::memmove(bytes + tailTarget, bytes + prefix + tailStart, tailBytes);
  // A grown item starts zero-filled, as in a new block, whatever the buffer held there.
  if (delta > 0) std::memset(bytes + prefix + start, 0, static_cast<size_t>(newSize));
  dataArray_->setWindow(prefix, static_cast<int32_t>(newTotal));
  shiftOffsetsAfter(index, static_cast<int32_t>(delta));
}

}  // namespace orv
