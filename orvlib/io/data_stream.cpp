/*
 * Reads and writes little-endian values one after another in memory that the caller supplies,
 * moving a position forward by the bytes each operation uses. The streams keep only a pointer, so
 * that memory must outlive their use of it. Fixed-size operations go through take(), which checks
 * the remaining room, returns the current place and advances; a failed check throws and leaves the
 * position alone. Reading strings uses peek() first, so that the position moves only once the data
 * is known to be there. Values have to be read in the order and with the widths in which they were
 * written, since nothing in the bytes marks their type.
 */
#include "io/data_stream.h"

#include <cstring>
#include <vector>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "io/machine_code.h"
#include "io/text_coding.h"

namespace orv {

// ---- InputDataStream ----

std::unique_ptr<InputDataStream> InputDataStream::createInputDataStream(uint8_t machineCode,
                                                                        const uint8_t* buffer,
                                                                        int32_t length) {
  if (machineCode != MACHINE_CODE_INTEL) {
    throw IllegalArgumentException("InputDataStream.createInputDataStream: machineCode");
  }
  auto stream = std::make_unique<IntelInputDataStream>();
  // If the buffer and length do not match, this throws and the unique_ptr frees the new stream.
  stream->setBuffer(buffer, length);
  return stream;
}

// A non-null buffer needs a positive length and a null one needs length 0. The test comes before
// the assignments, so a refused call keeps the old binding; an accepted one starts again at
// position 0, which lets one stream serve several buffers.
void InputDataStream::setBuffer(const uint8_t* buffer, int32_t length) {
  if (buffer != nullptr ? length <= 0 : length != 0) {
    throw IllegalArgumentException("InputDataStream.setBuffer: length");
  }
  buffer_ = buffer;
  length_ = length;
  position_ = 0;
}

// Checks and returns the current place without advancing. The 64-bit count is compared with what
// remains rather than added to the position, so large products from callers cannot wrap.
const uint8_t* InputDataStream::peek(int64_t count, const char* outOfBoundsText) const {
  if (count < 0 || count > remaining()) throw IndexOutOfBoundsException(outOfBoundsText);
  return buffer_ + position_;
}

const uint8_t* InputDataStream::take(int64_t count, const char* outOfBoundsText) {
  const uint8_t* bytes = peek(count, outOfBoundsText);
  // peek() has bounded the count by the remaining bytes, so the narrowing loses nothing. If peek()
  // throws, this line is not reached and the position stays.
  position_ += static_cast<int32_t>(count);
  return bytes;
}

void InputDataStream::skip(int32_t n) {
  // A skip of 0 is refused here, whereas readByte() accepts a count of 0 and reads nothing.
  if (n <= 0) throw IllegalArgumentException("InputDataStream.skip: n");
  take(n, "InputDataStream.skip");
}

void InputDataStream::readByte(uint8_t* destination, int32_t count) {
  const uint8_t* bytes = take(count, "InputDataStream.readByte");
  if (count > 0) std::memcpy(destination, bytes, static_cast<size_t>(count));
}

// ---- IntelInputDataStream ----

template <typename T>
T IntelInputDataStream::readOne(const char* outOfBoundsText) {
  // The position advances by the width of T: a readInt() at position 4 leaves it at 8.
  return little_endian::load<T>(take(sizeof(T), outOfBoundsText));
}

// Two texts are needed because a count of 0 or less is a bad argument, while a count that runs
// past the end is out of bounds. The array reads of DataArray differ in accepting 0. Three doubles
// take 24 bytes, or none at all if fewer remain.
template <typename T>
void IntelInputDataStream::readMany(T* destination, int32_t count, const char* lengthText,
                                    const char* outOfBoundsText) {
  if (count <= 0) throw IllegalArgumentException(lengthText);
  little_endian::loadArray(destination,
                           take(static_cast<int64_t>(count) * sizeof(T), outOfBoundsText),
                           static_cast<size_t>(count));
}

uint8_t IntelInputDataStream::getMachineCode() const { return MACHINE_CODE_INTEL; }

// The typed reads below fix the element type and the exception texts; the checks and the advance
// happen in readMany() and readOne().
void IntelInputDataStream::readChar(uint16_t* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readChar: length", "IntelInputDataStream.readChar");
}
uint16_t IntelInputDataStream::readChar() {
  return readOne<uint16_t>("IntelInputDataStream.readChar");
}
void IntelInputDataStream::readShort(int16_t* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readShort: length", "IntelInputDataStream.readShort");
}
int16_t IntelInputDataStream::readShort() {
  return readOne<int16_t>("IntelInputDataStream.readShort");
}
void IntelInputDataStream::readInt(int32_t* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readInt: length", "IntelInputDataStream.readInt");
}
int32_t IntelInputDataStream::readInt() { return readOne<int32_t>("IntelInputDataStream.readInt"); }
void IntelInputDataStream::readLong(int64_t* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readLong: length", "IntelInputDataStream.readLong");
}
int64_t IntelInputDataStream::readLong() {
  return readOne<int64_t>("IntelInputDataStream.readLong");
}
void IntelInputDataStream::readFloat(float* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readFloat: length", "IntelInputDataStream.readFloat");
}
float IntelInputDataStream::readFloat() { return readOne<float>("IntelInputDataStream.readFloat"); }
void IntelInputDataStream::readDouble(double* d, int32_t n) {
  readMany(d, n, "IntelInputDataStream.readDouble: length", "IntelInputDataStream.readDouble");
}
double IntelInputDataStream::readDouble() {
  return readOne<double>("IntelInputDataStream.readDouble");
}

void IntelInputDataStream::readAsciiString(WideString& string, int32_t fieldLength) {
  if (fieldLength <= 0)
    throw IllegalArgumentException("IntelInputDataStream.readAsciiString: length");
  // The whole field is consumed and handed to the string, however much of it is meaningful text,
  // so the next read starts right behind the field.
  const uint8_t* bytes = take(fieldLength, "IntelInputDataStream.readAsciiString");
  string = WideString(reinterpret_cast<const char*>(bytes), fieldLength);
}

void IntelInputDataStream::readString(WideString& string) {
  // The count and the characters are taken together, so a short string moves nothing.
  const int32_t count = little_endian::load<int32_t>(peek(4, "IntelInputDataStream.readInt"));
  // The 4 is included because the count has only been peeked at and still belongs to the remaining
  // bytes. With 10 bytes left, a count of 3 needs 4 + 6 = 10 and passes; a count of 4 needs 12 and
  // throws with the position still on the count.
  if (count < 0 || 4 + 2 * static_cast<int64_t>(count) > remaining()) {
    throw IndexOutOfBoundsException("IntelInputDataStream::readChars");
  }
  // This puts the position on the first character, where readChars() expects it. Its own bounds
  // check then repeats one that has already passed.
  take(4, "IntelInputDataStream.readInt");
  readChars(string, count);
}

// Reads full 16-bit characters, unlike DataArray's readChars(), which keeps the low bytes. No
// length is stored with them, so the caller must know the count.
void IntelInputDataStream::readChars(WideString& string, int32_t count) {
  // A negative count can come from stored data; it is out of bounds like any other.
  const uint8_t* bytes = peek(2 * static_cast<int64_t>(count), "IntelInputDataStream::readChars");
  // peek() has already refused a negative or oversized count, so the vector is no larger than the
  // data that remains.
  std::vector<uint16_t> chars(static_cast<size_t>(count));
  little_endian::loadArray(chars.data(), bytes, chars.size());
  string = WideString(chars.data(), count);
  // Advancing comes last, so an exception while the characters are being copied leaves the
  // position at their start.
  take(2 * static_cast<int64_t>(count), "IntelInputDataStream::readChars");
}

// ---- OutputDataStream ----

std::unique_ptr<OutputDataStream> OutputDataStream::createOutputDataStream(uint8_t machineCode,
                                                                           uint8_t* buffer,
                                                                           int32_t length) {
  if (machineCode != MACHINE_CODE_INTEL) throw IllegalArgumentException("machineCode");
  auto stream = std::make_unique<IntelOutputDataStream>();
  stream->setBuffer(buffer, length);
  return stream;
}

// The rule is the same as for input: null goes with length 0 and anything else with a positive
// length. The bytes already in the buffer are left as they are.
void OutputDataStream::setBuffer(uint8_t* buffer, int32_t length) {
  if (buffer != nullptr ? length <= 0 : length != 0) throw IllegalArgumentException("length");
  buffer_ = buffer;
  length_ = length;
  position_ = 0;
}

// Reserves the next count bytes and returns their start; the position is already past them, so the
// caller has to fill them. From position 4, a count of 8 returns the address of byte 4 and leaves
// the position at 12.
uint8_t* OutputDataStream::take(int64_t count, const char* outOfBoundsText) {
  if (count < 0 || count > remaining()) throw IndexOutOfBoundsException(outOfBoundsText);
  uint8_t* bytes = buffer_ + position_;
  position_ += static_cast<int32_t>(count);
  return bytes;
}

void OutputDataStream::skip(int32_t n) {
  if (n <= 0) throw IllegalArgumentException("n");
  // The returned pointer is dropped, so the skipped bytes keep whatever the buffer held before.
  take(n, "skip");
}

void OutputDataStream::writeByte(uint8_t value) { *take(1, "writeByte") = value; }

void OutputDataStream::writeByte(const uint8_t* source, int32_t count) {
  uint8_t* bytes = take(count, "writeByte");
  if (count > 0) std::memcpy(bytes, source, static_cast<size_t>(count));
}

// ---- IntelOutputDataStream ----

template <typename T>
void IntelOutputDataStream::writeOne(T value, const char* outOfBoundsText) {
  little_endian::store<T>(take(sizeof(T), outOfBoundsText), value);
}

template <typename T>
void IntelOutputDataStream::writeMany(const T* source, int32_t count, const char* lengthText,
                                      const char* outOfBoundsText) {
  if (count <= 0) throw IllegalArgumentException(lengthText);
  // take() checks the full byte count before storeArray() runs, so an array that does not fit
  // writes nothing and does not move the position.
  little_endian::storeArray(take(static_cast<int64_t>(count) * sizeof(T), outOfBoundsText), source,
                            static_cast<size_t>(count));
}

uint8_t IntelOutputDataStream::getMachineCode() const { return MACHINE_CODE_INTEL; }

// As on the input side, the typed writes below supply just the element type and the exception
// texts.
void IntelOutputDataStream::writeChar(const uint16_t* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeChar: length", "IntelOutputDataStream::writeChar");
}
// The single-value form's text has a point where the others have "::".
void IntelOutputDataStream::writeChar(uint16_t v) {
  writeOne(v, "IntelOutputDataStream.writeChar");
}
void IntelOutputDataStream::writeShort(const int16_t* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeShort: length", "IntelOutputDataStream::writeShort");
}
void IntelOutputDataStream::writeShort(int16_t v) {
  writeOne(v, "IntelOutputDataStream::writeShort");
}
void IntelOutputDataStream::writeInt(const int32_t* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeInt: length", "IntelOutputDataStream::writeInt");
}
void IntelOutputDataStream::writeInt(int32_t v) { writeOne(v, "IntelOutputDataStream::writeInt"); }
void IntelOutputDataStream::writeLong(const int64_t* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeLong: length", "IntelOutputDataStream::writeLong");
}
void IntelOutputDataStream::writeLong(int64_t v) {
  writeOne(v, "IntelOutputDataStream::writeLong");
}
void IntelOutputDataStream::writeFloat(const float* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeFloat: length", "IntelOutputDataStream::writeFloat");
}
void IntelOutputDataStream::writeFloat(float v) {
  writeOne(v, "IntelOutputDataStream::writeFloat");
}
void IntelOutputDataStream::writeDouble(const double* s, int32_t n) {
  writeMany(s, n, "IntelOutputDataStream::writeDouble: length",
            "IntelOutputDataStream::writeDouble");
}
void IntelOutputDataStream::writeDouble(double v) {
  writeOne(v, "IntelOutputDataStream::writeDouble");
}

void IntelOutputDataStream::writeAsciiString(const WideString& string, int32_t fieldLength) {
  if (fieldLength <= 0)
    throw IllegalArgumentException("IntelOutputDataStream::writeAsciiString: length");
  // The position moves by fieldLength whatever the string's length, which keeps fixed-width
  // records aligned with readAsciiString() of the same width.
  coding::encodeAsciiField(take(fieldLength, "IntelOutputDataStream::writeAsciiString"), string,
                           fieldLength);
}

// Short strings are filled with spaces (0x0020), where DataArray fills with 0x0000. Two characters
// with a count of 5 become those two and three spaces, 10 bytes in all. A negative count must be
// stopped by the caller, as writeChars() does.
void IntelOutputDataStream::putChars(const WideString& string, int32_t count,
                                     const char* outOfBoundsText) {
  const int64_t bytes = 2 * static_cast<int64_t>(coding::charsFieldLength(string, count));
  coding::encodeChars(take(bytes, outOfBoundsText), string, count, 0x0020);
}

void IntelOutputDataStream::writeString(const WideString& string) {
  // Room for the count and the characters is checked first, so a failure writes nothing.
  const int64_t needed = 4 + 2 * static_cast<int64_t>(string.length());
  // The two checks differ in the text they report. A three-character string needs 10 bytes: with 3
  // left the count itself does not fit, and with 8 left the characters do not.
  if (remaining() < 4) throw IndexOutOfBoundsException("IntelOutputDataStream::writeInt");
  if (remaining() < needed) throw IndexOutOfBoundsException("IntelOutputDataStream::writeChars");
  writeInt(string.length());
  // For an empty string the count passed is 0, which means the whole string and so adds nothing
  // after the 4-byte count.
  putChars(string, string.length(), "IntelOutputDataStream::writeChars");
}

// Writes no count in front, so the reader must pass the number of characters to readChars(). A
// count of 0 writes the whole string.
void IntelOutputDataStream::writeChars(const WideString& string, int32_t count) {
  if (count < 0) throw IllegalArgumentException("IntelOutputDataStream::writeChars: length");
  putChars(string, count, "IntelOutputDataStream::writeChars");
}

}  // namespace orv
