/*
 * Moves typed values, texts and axis coordinates between a caller's memory and the items of a data
 * block. For parameters and stored axes, the item's descriptor supplies the limits and the type
 * code, the type code selects a transfer from a table, and the transfer hands a byte position to
 * the DataArray, which copies. Texts bypass that table: a fixed-length text uses its field as it
 * stands, while a variable-length one resizes its item before it is written. An axis of NO_TYPE
 * has no stored coordinates, so reading computes them from its limits.
 */
#include "data/typed_access.h"

#include <algorithm>
#include <array>

#include "base/exceptions.h"
#include "data/type_codes.h"

namespace orv {

namespace {

// Positions and counts are worked out in 64 bits. One that lies beyond every window reaches
// the data array saturated, so that the array refuses it with its own text.
int32_t saturated(int64_t value) {
  // Clamped before the cast, because cutting 2^32 down to 32 bits would give 0, which looks like a
  // valid position.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Caps a static size before more is added to it: the sum stays beyond 32-bit positions, yet far
// from overflowing 64 bits.
constexpr int64_t kBeyondAnyWindow = int64_t{INT32_MAX} + 1;

template <typename T>
using BulkRead = void (DataArray::*)(int32_t, T*, int32_t) const;
template <typename T>
using BulkWrite = void (DataArray::*)(int32_t, const T*, int32_t);

// How elements of one type move between a block and a caller's array.
struct Transfer {
  // Size of a whole element, with both parts of a complex one: 2 × 8 = 16 for TYPE_DCOMPLEX.
  int32_t elementBytes = 0;
  // The position is in bytes and the count in elements; `values` must point to elements of the
  // type this transfer was built for, as the cast inside cannot check it.
  void (*read)(const DataArray& array, int32_t position, void* values, int32_t count) = nullptr;
  void (*write)(DataArray& array, int32_t position, const void* values, int32_t count) = nullptr;
};

void asFlags(uint8_t* bytes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) bytes[i] = bytes[i] != 0 ? 1 : 0;
}

// Elements of `Parts` values of T each, moved by the array's bulk operations. Flags are made
// 0 or 1 where they land; on writing that is in the block, once the array has accepted the
// region.
template <typename T, BulkRead<T> Read, BulkWrite<T> Write, int32_t Parts = 1, bool Flags = false>
constexpr Transfer transfer() {
  // The array counts values of T, not elements, so 3 TYPE_COMPLEX elements are passed on as 6
  // floats. The lambdas capture nothing, which lets them become plain function pointers in a
  // constexpr table.
  return {static_cast<int32_t>(sizeof(T)) * Parts,
          [](const DataArray& array, int32_t position, void* values, int32_t count) {
            (array.*Read)(position, static_cast<T*>(values), saturated(int64_t{count} * Parts));
            if constexpr (Flags) asFlags(static_cast<uint8_t*>(values), count);
          },
          [](DataArray& array, int32_t position, const void* values, int32_t count) {
            (array.*Write)(position, static_cast<const T*>(values),
                           saturated(int64_t{count} * Parts));
            // The position is relative to the array's window, so offset() is added to reach the
            // byte in the raw buffer.
            if constexpr (Flags) asFlags(array.buffer() + array.offset() + position, count);
          }};
}

struct TypedTransfer {
  int32_t type;
  Transfer transfer;
};

// The element types with parameter access; TYPE_FLOAT and TYPE_DOUBLE also serve stored axes.
constexpr std::array<TypedTransfer, 10> kParameterTypes{{
    {TYPE_BYTE, transfer<uint8_t, &DataArray::readByte, &DataArray::writeByte>()},
    {TYPE_BOOLEAN, transfer<uint8_t, &DataArray::readByte, &DataArray::writeByte, 1, true>()},
    {TYPE_CHAR, transfer<uint16_t, &DataArray::readChar, &DataArray::writeChar>()},
    {TYPE_SHORT, transfer<int16_t, &DataArray::readShort, &DataArray::writeShort>()},
    {TYPE_INT, transfer<int32_t, &DataArray::readInt, &DataArray::writeInt>()},
    {TYPE_LONG, transfer<int64_t, &DataArray::readLong, &DataArray::writeLong>()},
    {TYPE_FLOAT, transfer<float, &DataArray::readFloat, &DataArray::writeFloat>()},
    {TYPE_DOUBLE, transfer<double, &DataArray::readDouble, &DataArray::writeDouble>()},
    {TYPE_COMPLEX, transfer<float, &DataArray::readFloat, &DataArray::writeFloat, 2>()},
    {TYPE_DCOMPLEX, transfer<double, &DataArray::readDouble, &DataArray::writeDouble, 2>()},
}};

// Null for a type without parameter access, such as the string types or TYPE_RGB; each caller
// turns that into its own exception.
const Transfer* parameterTransfer(int32_t type) {
  for (const TypedTransfer& entry : kParameterTypes) {
    if (entry.type == type) return &entry.transfer;
  }
  return nullptr;
}

// Null means the axis has no stored coordinates that can be accessed, which covers NO_TYPE as well
// as the integer types.
const Transfer* storedAxisTransfer(int32_t type) {
  return type == TYPE_FLOAT || type == TYPE_DOUBLE ? parameterTransfer(type) : nullptr;
}

// A length of zero is refused like a negative one, so the code after this check has at least one
// element to move.
void checkStartAndLength(int32_t start, int32_t length, const char* startName) {
  if (start < 0) throw IllegalArgumentException(startName);
  if (length <= 0) throw IllegalArgumentException("length");
}

// The sum is taken in 64 bits, since a start of INT32_MAX with a length of 1 does not fit in 32.
// Ending exactly at the limit is allowed.
void checkEnd(int32_t start, int32_t length, int32_t limit, const char* endName) {
  if (int64_t{start} + length > limit) throw IllegalArgumentException(endName);
}

void requireValues(const void* values) {
  if (values == nullptr) throw NullPointerException("values");
}

// With the first element at byte 100, element 3 of an 8-byte type lies at 100 + 3 × 8 = 124.
int32_t elementPosition(int64_t first, int32_t start, int32_t elementBytes) {
  return saturated(first + int64_t{start} * elementBytes);
}

// The descriptor of item `index` when it is a text of `type` with one axis.
const DataDescriptor& textItem(const DataBlock& block, int32_t index, int32_t type,
                               const char* operation) {
  const DataDescriptor& d = block.getDirectory().getDataDescriptor(index);
  // An index out of range has already thrown in the lookup; a wrong shape or type is reported with
  // the operation's name as its text.
  if (d.nbrDim() != 1 || d.axisType(0) != type) throw OrvException(operation);
  return d;
}

// The size a variable-length text gives its item.
int32_t textItemSize(int64_t bytes) {
  // As TYPE_STRING, 2^30 characters would need 2^31 + 4 bytes, more than a 32-bit item size can
  // hold.
  if (bytes > INT32_MAX) throw IllegalArgumentException("text");
  return static_cast<int32_t>(bytes);
}

// The checks shared by reading and writing coordinates.
const DataDescriptor& axisItem(const DataBlock& block, int32_t index, int32_t axis, int32_t start,
                               int32_t length) {
  const DataDescriptor& d = block.getDirectory().getDataDescriptor(index);
  // Axis 0 describes the values themselves, so coordinates start at axis 1.
  if (axis < 1 || axis > 3) throw IllegalArgumentException("axis");
  checkStartAndLength(start, length, "axisStartIndex");
  checkEnd(start, length, d.axisNPts(axis), "axisStartIndex + length");
  return d;
}

// Where the stored coordinates of `axis` begin: behind the item's static data part (not its
// current size) and the stored arrays of the axes before it.
int64_t coordinatesStart(const DataBlock& block, int32_t index, const DataDescriptor& d,
                         int32_t axis) {
  // For an item at 40 with 80 static bytes and a TYPE_FLOAT axis 1 of 10 points, axis 2 starts at
  // 40 + 80 + 4 × 10 = 160.
  int64_t position = block.offset(index) + std::min(d.dataSize(), kBeyondAnyWindow);
  for (int32_t j = 1; j < axis; ++j) {
    const Transfer* stored = storedAxisTransfer(d.axisType(j));
    // A computed axis takes no bytes, so it does not shift the ones after it.
    if (stored != nullptr) position += int64_t{stored->elementBytes} * d.axisNPts(j);
  }
  return position;
}

void computeAxis(const DataDescriptor& d, int32_t axis, int32_t start, double* values,
                 int32_t length) {
  const double min = d.axisMinValue(axis);
  const int32_t points = d.axisNPts(axis);  // at least start + length, so at least 1
  // Both limits are points: 11 points from 0 to 5 give a step of 5 / 10 = 0.5, and point 4 is 2.0.
  // A single point would divide by zero, so it gets step 0 and sits at the minimum.
  const double step = points == 1 ? 0.0 : (d.axisMaxValue(axis) - min) / (points - 1);
  // Each value comes from its own index, not from a running sum, so reading an axis in pieces
  // gives the same coordinates as reading it whole.
  for (int32_t k = 0; k < length; ++k)
    values[k] = static_cast<double>(int64_t{start} + k) * step + min;
}

}  // namespace

// `values` must have room for `length` elements of the item's own type, taken from axis 0; nothing
// is converted. Start and length count elements, so a complex value counts once.
void readParam(const DataBlock& block, int32_t index, int32_t paramStartIndex, void* values,
               int32_t length) {
  const DataDescriptor& d = block.getDirectory().getDataDescriptor(index);
  checkStartAndLength(paramStartIndex, length, "paramStartIndex");
  checkEnd(paramStartIndex, length, d.nbrPoints(), "paramStartIndex + length");
  const Transfer* transfer = parameterTransfer(d.axisType(0));
  if (transfer == nullptr) throw OrvException("ReadParam");
  // Checked after range and type, so a call wrong in several ways reports those first.
  requireValues(values);
  transfer->read(block.getDataArray(),
                 elementPosition(block.offset(index), paramStartIndex, transfer->elementBytes),
                 values, length);
}

void writeParam(DataBlock& block, int32_t index, int32_t paramStartIndex, const void* values,
                int32_t length) {
  // A negative index is an IllegalArgumentException here, whereas one past the last entry gets the
  // directory's IndexOutOfBoundsException; readParam leaves both to the directory.
  if (index < 0) throw IllegalArgumentException("index");
  checkStartAndLength(paramStartIndex, length, "paramStartIndex");
  const DataDescriptor& d = block.getDirectory().getDataDescriptor(index);
  checkEnd(paramStartIndex, length, d.nbrPoints(), "paramStartIndex + length");
  const Transfer* transfer = parameterTransfer(d.axisType(0));
  if (transfer == nullptr) throw OrvException("WriteParam");
  requireValues(values);
  transfer->write(block.getDataArray(),
                  elementPosition(block.offset(index), paramStartIndex, transfer->elementBytes),
                  values, length);
}

WideString readAsciiString(const DataBlock& block, int32_t index) {
  const DataDescriptor& d = textItem(block, index, TYPE_ASCII_STRING, "ReadAsciiString");
  const DataArray& array = block.getDataArray();
  const int32_t position = block.offset(index);
  // A positive count is a fixed field read in one go; otherwise the text's length has to be found
  // from its bytes.
  const int32_t fieldLength = d.axisNPts(0);
  WideString text;
  if (fieldLength > 0) {
    array.readAsciiString(position, fieldLength, text);
    return text;
  }
  // Up to the first NUL; none before the end of the bytes is the array's bounds failure.
  int32_t end = position;
  while (array.readByte(end) != 0) ++end;
  // A NUL in the first byte means an empty text, returned without asking the array for zero bytes.
  if (end > position) array.readAsciiString(position, end - position, text);
  return text;
}

void writeAsciiString(DataBlock& block, int32_t index, const WideString& text) {
  const DataDescriptor& d = textItem(block, index, TYPE_ASCII_STRING, "WriteAsciiString");
  int32_t fieldLength = d.axisNPts(0);
  if (fieldLength <= 0) {
    // One byte more than the text, for the NUL that readAsciiString searches for: "abc" makes an
    // item of 4 bytes.
    fieldLength = textItemSize(int64_t{text.length()} + 1);
    block.resizeItem(index, fieldLength);
  }
  // The offset is asked for after any resize, so it belongs to the block's current layout.
  block.getDataArray().writeAsciiString(block.offset(index), text, fieldLength);
}

WideString readString(const DataBlock& block, int32_t index) {
  const DataDescriptor& d = textItem(block, index, TYPE_STRING, "ReadString");
  const DataArray& array = block.getDataArray();
  // Above zero this is a fixed number of characters; otherwise the item holds the variable-length
  // form made by writeString, and the array finds the length itself.
  const int32_t cells = d.axisNPts(0);
  WideString text;
  if (cells > 0) {
    array.readChars(block.offset(index), cells, text);
  } else {
    array.readString(block.offset(index), text);
  }
  return text;
}

void writeString(DataBlock& block, int32_t index, const WideString& text) {
  const DataDescriptor& d = textItem(block, index, TYPE_STRING, "WriteString");
  const int32_t cells = d.axisNPts(0);
  if (cells > 0) {
    block.getDataArray().writeChars(block.offset(index), text, cells);
    return;
  }
  // Resized first so that the write has its room: "hello" needs 2 × 5 + 4 = 14 bytes.
  block.resizeItem(index, textItemSize(2 * int64_t{text.length()} + 4));
  block.getDataArray().writeString(block.offset(index), text);
}

// The element type of `values` depends on the axis: double for a computed axis (NO_TYPE), and the
// stored type, float or double, for the others.
void readAxis(const DataBlock& block, int32_t index, int32_t axis, int32_t axisStartIndex,
              void* values, int32_t length) {
  const DataDescriptor& d = axisItem(block, index, axis, axisStartIndex, length);
  const int32_t type = d.axisType(axis);
  if (type == NO_TYPE) {
    requireValues(values);
    // Only the descriptor is used here; the block's bytes are not read.
    computeAxis(d, axis, axisStartIndex, static_cast<double*>(values), length);
    return;
  }
  const Transfer* transfer = storedAxisTransfer(type);
  if (transfer == nullptr) throw IllegalArgumentException("value invalid type");
  requireValues(values);
  transfer->read(block.getDataArray(),
                 elementPosition(coordinatesStart(block, index, d, axis), axisStartIndex,
                                 transfer->elementBytes),
                 values, length);
}

// Only stored axes can be written. A NO_TYPE axis, which readAxis would compute, has no transfer
// and is refused as an invalid type.
void writeAxis(DataBlock& block, int32_t index, int32_t axis, int32_t axisStartIndex,
               const void* values, int32_t length) {
  const DataDescriptor& d = axisItem(block, index, axis, axisStartIndex, length);
  const Transfer* transfer = storedAxisTransfer(d.axisType(axis));
  if (transfer == nullptr) throw IllegalArgumentException("value invalid type");
  requireValues(values);
  transfer->write(block.getDataArray(),
                  elementPosition(coordinatesStart(block, index, d, axis), axisStartIndex,
                                  transfer->elementBytes),
                  values, length);
}

}  // namespace orv
