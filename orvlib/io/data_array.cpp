/*
 * Keeps a byte buffer with a movable window and reads or writes little-endian values at positions
 * inside that window. A typed call turns its element count into a byte count, has region() check
 * the range, and hands the resulting pointer to a little-endian or text helper, so the check comes
 * before the access. region() compares with the window length alone; that is enough because
 * windowFits() has accepted the window against the buffer and growBuffer() never shrinks it.
 * Growing leaves the window as it was, so typed calls reach the new bytes only after setWindow().
 */
#include "io/data_array.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "io/machine_code.h"
#include "io/text_coding.h"

namespace orv {

namespace {

// An empty buffer means none was given: offset 16 and length 100 then produce 116 zero bytes. A
// non-empty one passes through unchanged, and its size is checked later in setBuffer().
std::vector<uint8_t> zeroFilledUnlessGiven(std::vector<uint8_t> buffer, int32_t offset,
                                           int32_t length) {
  // The signs are checked before the casts below, where -1 would become a huge size_t.
  if (offset < 0 || length < 0) throw IllegalArgumentException("length");
  if (buffer.empty()) buffer.assign(static_cast<size_t>(offset) + static_cast<size_t>(length), 0);
  return buffer;
}

}  // namespace

// ---- DataArray ----

std::unique_ptr<DataArray> DataArray::createDataArray(uint8_t machineCode,
                                                      std::vector<uint8_t> buffer, int32_t offset,
                                                      int32_t length) {
  if (machineCode != MACHINE_CODE_INTEL) throw IllegalArgumentException("Unsupported machineCode");
  return std::make_unique<IntelDataArray>(std::move(buffer), offset, length);
}

// Construction goes through setBuffer(), so a window that does not fit throws here and no such
// array comes to exist.
DataArray::DataArray(std::vector<uint8_t> buffer, int32_t offset, int32_t length) {
  setBuffer(std::move(buffer), offset, length);
}

namespace {
// An empty buffer stands for a null one: it binds only an empty window.
bool windowFits(const std::vector<uint8_t>& buffer, int32_t offset, int32_t length) {
  // The sum is formed in size_t, where two int32_t maxima cannot overflow. A 10-byte buffer
  // accepts offset 4 with length 6, since the sum is 10, and refuses length 7.
  return length >= 0 && offset >= 0 &&
         (buffer.empty()
              ? length == 0
              : static_cast<size_t>(offset) + static_cast<size_t>(length) <= buffer.size());
}
}  // namespace

std::vector<uint8_t> DataArray::setBuffer(std::vector<uint8_t> buffer, int32_t offset,
                                          int32_t length) {
  // The check precedes the first assignment, so a throw leaves the old buffer and window bound.
  if (!windowFits(buffer, offset, length)) throw IllegalArgumentException("length");
  // After the swap the parameter holds the previous buffer, which the return moves out without
  // copying its bytes. Pointers taken from buffer() earlier now point into that returned vector.
  std::swap(buffer_, buffer);
  offset_ = offset;
  length_ = length;
  return buffer;
}

void DataArray::setWindow(int32_t offset, int32_t length) {
  if (!windowFits(buffer_, offset, length)) throw IllegalArgumentException("length");
  offset_ = offset;
  length_ = length;
}

// Reallocation invalidates pointers obtained earlier from buffer() or region(), so fetch them
// again after a call. A size at or below the current one changes nothing.
void DataArray::growBuffer(int32_t size) {
  if (size < 0) throw IllegalArgumentException("length");
  const auto wanted = static_cast<size_t>(size);
  if (wanted <= buffer_.size()) return;
  if (wanted > buffer_.capacity()) {
    // With a capacity of 100, a request for 120 reserves at least 150, while a request for 400
    // reserves at least 400. The cap keeps the extra room within what the int32_t sizes of this
    // class can express.
    const size_t roomy = std::min<size_t>(INT32_MAX, buffer_.capacity() + buffer_.capacity() / 2);
    buffer_.reserve(std::max(wanted, roomy));
  }
  buffer_.resize(wanted);
}

// The sum is 64-bit, so a position near the int32_t maximum cannot wrap round and pass. In a
// window of 10 bytes, position 6 with count 4 is accepted and position 7 with count 4 throws. A
// count of 0 is accepted up to and including the window's end.
const uint8_t* DataArray::region(int64_t position, int64_t count,
                                 const char* outOfBoundsText) const {
  // Negative counts stop here, so callers can cast a count to size_t once region() has returned.
  if (position < 0 || count < 0 || position + count > length_)
    throw IndexOutOfBoundsException(outOfBoundsText);
  return buffer_.data() + offset_ + position;
}

// Dropping const is allowed because this overload runs on a non-const array, whose buffer is
// itself not const.
uint8_t* DataArray::region(int64_t position, int64_t count, const char* outOfBoundsText) {
  return const_cast<uint8_t*>(std::as_const(*this).region(position, count, outOfBoundsText));
}

uint8_t DataArray::readByte(int32_t position) const {
  return *region(position, 1, "DataArray::readByte");
}

void DataArray::readByte(int32_t position, uint8_t* destination, int32_t count) const {
  const uint8_t* bytes = region(position, count, "DataArray::readByte");
  // memcpy needs valid pointers even for zero bytes, and an empty vector's data() may be null, so
  // a count of 0 skips the call.
  if (count > 0) std::memcpy(destination, bytes, static_cast<size_t>(count));
}

void DataArray::writeByte(int32_t position, const uint8_t* source, int32_t count) {
  uint8_t* bytes = region(position, count, "DataArray::writeByte");
  if (count > 0) std::memcpy(bytes, source, static_cast<size_t>(count));
}

// ---- IntelDataArray ----

IntelDataArray::IntelDataArray(std::vector<uint8_t> buffer, int32_t offset, int32_t length)
    : DataArray(zeroFilledUnlessGiven(std::move(buffer), offset, length), offset, length) {}

template <typename T>
T IntelDataArray::readOne(int32_t position, const char* text) const {
  return little_endian::load<T>(region(position, sizeof(T), text));
}

template <typename T>
void IntelDataArray::writeOne(int32_t position, T value, const char* text) {
  little_endian::store<T>(region(position, sizeof(T), text), value);
}

// The count is in elements and is widened before the multiplication: 600,000,000 longs make
// 4,800,000,000 bytes, which would not fit in 32 bits but here simply fail the bounds check. A
// count of 0 is accepted.
template <typename T>
void IntelDataArray::readMany(int32_t position, T* destination, int32_t count,
                              const char* text) const {
  little_endian::loadArray(destination,
                           region(position, static_cast<int64_t>(count) * sizeof(T), text),
                           static_cast<size_t>(count));
}

template <typename T>
void IntelDataArray::writeMany(int32_t position, const T* source, int32_t count, const char* text) {
  // region() throws before storeArray() starts, so an array that does not fit is not written in
  // part.
  little_endian::storeArray(region(position, static_cast<int64_t>(count) * sizeof(T), text), source,
                            static_cast<size_t>(count));
}

uint8_t IntelDataArray::getMachineCode() const { return MACHINE_CODE_INTEL; }

// The typed members from here on choose the element type, which sets the byte width, and the text
// that an out-of-bounds exception carries.
void IntelDataArray::readChar(int32_t p, uint16_t* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readChar");
}
uint16_t IntelDataArray::readChar(int32_t p) const {
  return readOne<uint16_t>(p, "IntelDataArray.readChar");
}
void IntelDataArray::writeChar(int32_t p, const uint16_t* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeChar");
}
void IntelDataArray::writeChar(int32_t p, uint16_t v) {
  writeOne(p, v, "IntelDataArray.writeChar");
}
void IntelDataArray::readShort(int32_t p, int16_t* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readShort");
}
int16_t IntelDataArray::readShort(int32_t p) const {
  return readOne<int16_t>(p, "IntelDataArray.readShort");
}
void IntelDataArray::writeShort(int32_t p, const int16_t* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeShort");
}
void IntelDataArray::writeShort(int32_t p, int16_t v) {
  writeOne(p, v, "IntelDataArray.writeShort");
}
void IntelDataArray::readInt(int32_t p, int32_t* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readInt");
}
int32_t IntelDataArray::readInt(int32_t p) const {
  return readOne<int32_t>(p, "IntelDataArray.readInt");
}
void IntelDataArray::writeInt(int32_t p, const int32_t* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeInt");
}
void IntelDataArray::writeInt(int32_t p, int32_t v) { writeOne(p, v, "IntelDataArray.writeInt"); }
void IntelDataArray::readLong(int32_t p, int64_t* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readLong");
}
int64_t IntelDataArray::readLong(int32_t p) const {
  return readOne<int64_t>(p, "IntelDataArray.readLong");
}
void IntelDataArray::writeLong(int32_t p, const int64_t* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeLong");
}
void IntelDataArray::writeLong(int32_t p, int64_t v) { writeOne(p, v, "IntelDataArray.writeLong"); }
void IntelDataArray::readFloat(int32_t p, float* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readFloat");
}
float IntelDataArray::readFloat(int32_t p) const {
  return readOne<float>(p, "IntelDataArray.readFloat");
}
void IntelDataArray::writeFloat(int32_t p, const float* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeFloat");
}
void IntelDataArray::writeFloat(int32_t p, float v) { writeOne(p, v, "IntelDataArray.writeFloat"); }
void IntelDataArray::readDouble(int32_t p, double* d, int32_t n) const {
  readMany(p, d, n, "IntelDataArray.readDouble");
}
double IntelDataArray::readDouble(int32_t p) const {
  return readOne<double>(p, "IntelDataArray.readDouble");
}
void IntelDataArray::writeDouble(int32_t p, const double* s, int32_t n) {
  writeMany(p, s, n, "IntelDataArray.writeDouble");
}
void IntelDataArray::writeDouble(int32_t p, double v) {
  writeOne(p, v, "IntelDataArray.writeDouble");
}

void IntelDataArray::readAsciiString(int32_t position, int32_t fieldLength,
                                     WideString& string) const {
  if (fieldLength <= 0)
    throw IllegalArgumentException("IntelDataArray.readAsciiString: length <= 0");
  // The target string is assigned only after the range has been accepted, so it keeps its old
  // content on a throw.
  const uint8_t* bytes = region(position, fieldLength, "IntelDataArray.readAsciiString");
  string = WideString(reinterpret_cast<const char*>(bytes), fieldLength);
}

void IntelDataArray::writeAsciiString(int32_t position, const WideString& string,
                                      int32_t fieldLength) {
  if (fieldLength <= 0) throw IllegalArgumentException("IntelDataArray.writeAsciiString: length");
  coding::encodeAsciiField(region(position, fieldLength, "IntelDataArray.writeAsciiString"), string,
                           fieldLength);
}

// The stored form is an int32_t character count followed by that many 16-bit characters. At
// position 10 with a count of 3, the characters start at 14 and end before 20.
void IntelDataArray::readString(int32_t position, WideString& string) const {
  const int32_t count = readInt(position);
  // The stored count is checked against the window before it sizes the vector, so a negative or
  // oversized one throws without an allocation.
  const uint8_t* bytes = region(static_cast<int64_t>(position) + 4, 2 * static_cast<int64_t>(count),
                                "IntelDataArray.readChar");
  std::vector<uint16_t> chars(static_cast<size_t>(count));
  little_endian::loadArray(chars.data(), bytes, chars.size());
  string = WideString(chars.data(), count);
}

void IntelDataArray::writeString(int32_t position, const WideString& string) {
  const int32_t count = string.length();
  // One check covers the count and the characters together, so a string that does not fit leaves
  // the window unchanged. Two characters need 4 + 4 = 8 bytes.
  uint8_t* bytes =
      region(position, 4 + 2 * static_cast<int64_t>(count), "IntelDataArray.writeString");
  little_endian::store<int32_t>(bytes, count);
  coding::encodeChars(bytes + 4, string, count, 0x0000);
}

void IntelDataArray::readChars(int32_t position, int32_t count, WideString& string) const {
  const uint8_t* cells = region(position, 2 * static_cast<int64_t>(count), "ReadChars");
  std::vector<char> lowBytes(static_cast<size_t>(count));
  // The low byte comes first in a little-endian cell, hence the even indexes. A cell holding the
  // bytes 41 01 yields 0x41, and E9 00 comes back as 0xFFE9 after the sign extension; readString()
  // keeps the full 16 bits instead.
  for (size_t i = 0; i < lowBytes.size(); ++i) lowBytes[i] = static_cast<char>(cells[2 * i]);
  string = WideString(lowBytes.data(), count);
}

void IntelDataArray::writeChars(int32_t position, const WideString& string, int32_t count) {
  if (count < 0) throw IllegalArgumentException("length");
  // Both helpers get the raw count and must read 0 alike, as the whole string. For a
  // three-character string, a count of 5 takes 10 bytes and a count of 0 takes 6.
  const int64_t bytes = 2 * static_cast<int64_t>(coding::charsFieldLength(string, count));
  coding::encodeChars(region(position, bytes, "WriteChars"), string, count, 0x0000);
}

}  // namespace orv
