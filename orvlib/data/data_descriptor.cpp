#include "data/data_descriptor.h"

#include <algorithm>

#include "base/exceptions.h"
#include "data/type_codes.h"
#include "io/data_stream.h"

namespace orv {

DataDescriptor::DataDescriptor(WideString name, int32_t nbrDim)
    : name_(std::move(name)), nbrDim_(nbrDim) {
  if (name_.isEmpty()) throw IllegalArgumentException("name");
  if (nbrDim < 1 || nbrDim > kMaxDims) throw IllegalArgumentException("nbrDim");
}

int32_t DataDescriptor::checked(int32_t axis) {
  if (axis < 0 || axis >= kMaxDims) throw IllegalArgumentException("axis");
  return axis;
}

void DataDescriptor::setAxisNPts(int32_t axis, int32_t nPts) {
  checked(axis);
  if (nPts < 1) throw IllegalArgumentException("nPts");
  axes_[axis].nPts = nPts;
  recomputeNbrPoints();
}

void DataDescriptor::storeAxisNPts(int32_t axis, int32_t nPts) {
  axes_[checked(axis)].nPts = nPts;
  recomputeNbrPoints();
}

void DataDescriptor::recomputeNbrPoints() {
  // Saturates instead of wrapping, so that an absurd product can never look small.
  int64_t product = 1;
  for (int32_t j = 1; j < nbrDim_; ++j) {
    product *= axes_[j].nPts;
    if (product > INT32_MAX || product < INT32_MIN) {
      product = product > 0 ? INT32_MAX : INT32_MIN;
      break;
    }
  }
  nbrPoints_ = static_cast<int32_t>(product);
}

int64_t DataDescriptor::dataSize() const {
  int64_t points = 1;
  for (int32_t j = 0; j < nbrDim_; ++j) {
    // A count below 0 (only a description file gives one) is no shape at all.
    if (axes_[j].nPts < 0) return INT64_MAX;
    points *= axes_[j].nPts;
    if (points > INT32_MAX) return INT64_MAX;  // never fits a block
  }
  return valueBytes(axes_[0].type, points);
}

int64_t DataDescriptor::axisDataSize(int32_t axis) const {
  const Axis& a = axes_[checked(axis)];
  return valueBytes(a.type, a.nPts);
}

int64_t DataDescriptor::staticSize() const {
  int64_t size = dataSize();
  for (int32_t j = 1; j < nbrDim_ && size != INT64_MAX; ++j) size += axisDataSize(j);
  return size;
}

int64_t DataDescriptor::storedSize() const {
  int64_t size = 2 * static_cast<int64_t>(name_.length()) + 8;
  for (int32_t j = 0; j < nbrDim_; ++j) {
    size += 2 * static_cast<int64_t>(axes_[j].name.length()) +
            2 * static_cast<int64_t>(axes_[j].units.length()) + 30;
  }
  return size;
}

namespace {

// sizePrefixed and the type codes are 16-bit in the stored record. A wider value (only a
// description file or an unchecked setter gives one) is held at the nearest 16-bit limit,
// so that it keeps its meaning: size-prefixed stays so, an unknown type stays unknown.
int16_t stored16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

void DataDescriptor::write(OutputDataStream& stream) const {
  stream.writeString(name_);
  stream.writeShort(static_cast<int16_t>(nbrDim_));
  stream.writeShort(stored16(sizePrefixed_));
  for (int32_t j = 0; j < nbrDim_; ++j) {
    const Axis& a = axes_[j];
    stream.writeString(a.name);
    stream.writeString(a.units);
    stream.writeShort(stored16(a.type));
    stream.writeInt(a.nPts);
    stream.writeDouble(a.minValue);
    stream.writeDouble(a.maxValue);
  }
}

std::unique_ptr<DataDescriptor> DataDescriptor::read(InputDataStream& stream) {
  WideString name;
  stream.readString(name);
  const int16_t nbrDim = stream.readShort();
  const int16_t sizePrefixed = stream.readShort();
  auto descriptor = std::make_unique<DataDescriptor>(std::move(name), nbrDim);
  descriptor->sizePrefixed_ = sizePrefixed;
  for (int32_t j = 0; j < nbrDim; ++j) {
    Axis& a = descriptor->axes_[j];
    stream.readString(a.name);
    stream.readString(a.units);
    a.type = stream.readShort();
    a.nPts = stream.readInt();
    // No interface sets a negative count; from a file it could only make sizes negative.
    if (a.nPts < 0) throw IllegalArgumentException("nPts");
    a.minValue = stream.readDouble();
    a.maxValue = stream.readDouble();
  }
  descriptor->recomputeNbrPoints();
  return descriptor;
}

}  // namespace orv
