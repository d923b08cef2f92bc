/*
 * Moves typed values between a caller's byte buffer and program variables, strictly in sequence.
 * The base classes keep the buffer pointer, length and position private, so the byte-order
 * subclasses reach the bytes only through the protected take and, when reading, peek. The static
 * factories hand out a stream behind the base type. Nothing in the interface tells which type lies
 * at the position, so a reader must repeat the order and widths the writer used.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "io/wide_string.h"

namespace orv {

// Sequential, bounds-checked decoding of a buffer the stream does not own. A failing
// operation moves no byte and leaves the position where it was.
class InputDataStream {
 public:
  // The factory returns a base pointer, so destroying a stream through it needs this to be
  // virtual. The buffer stays the caller's.
  virtual ~InputDataStream() = default;

  // Only MACHINE_CODE_INTEL exists (IllegalArgumentException otherwise).
  static std::unique_ptr<InputDataStream> createInputDataStream(uint8_t machineCode,
                                                                const uint8_t* buffer,
                                                                int32_t length);

  // A non-null buffer needs a length above 0; a null buffer needs 0.
  void setBuffer(const uint8_t* buffer, int32_t length);
  void skip(int32_t n);
  // Single bytes have no byte order, so this needs no override per machine code; the wider types
  // below do.
  void readByte(uint8_t* destination, int32_t count);

  int32_t length() const { return length_; }
  int32_t position() const { return position_; }
  int32_t remaining() const { return length_ - position_; }

  virtual uint8_t getMachineCode() const = 0;
  virtual void readChar(uint16_t* destination, int32_t count) = 0;
  virtual uint16_t readChar() = 0;
  virtual void readShort(int16_t* destination, int32_t count) = 0;
  virtual int16_t readShort() = 0;
  virtual void readInt(int32_t* destination, int32_t count) = 0;
  virtual int32_t readInt() = 0;
  virtual void readLong(int64_t* destination, int32_t count) = 0;
  virtual int64_t readLong() = 0;
  virtual void readFloat(float* destination, int32_t count) = 0;
  virtual float readFloat() = 0;
  virtual void readDouble(double* destination, int32_t count) = 0;
  virtual double readDouble() = 0;
  // A fixed field of `fieldLength` bytes, NULs included, widened byte by byte.
  virtual void readAsciiString(WideString& string, int32_t fieldLength) = 0;
  // A 32-bit character count, then that many 16-bit characters.
  virtual void readString(WideString& string) = 0;
  // Takes the count from the caller, where readString finds it in the data; the caller must
  // therefore know the field's size from elsewhere.
  virtual void readChars(WideString& string, int32_t count) = 0;

 protected:
  InputDataStream() = default;
  // The bytes of the next `count` bytes, after checking they are there.
  const uint8_t* take(int64_t count, const char* outOfBoundsText);
  // Being const, it cannot move the position, so a decoder can look at a leading count before it
  // commits. A string of 3 characters needs 4 + 6 = 10 bytes: taking the first 4 at once would
  // leave the position inside the item if the other 6 were missing.
  const uint8_t* peek(int64_t count, const char* outOfBoundsText) const;

 private:
  // Borrowed, so it must outlive the reads. The initial null pointer and zero length are the pair
  // setBuffer accepts for "no buffer"; a fresh stream has remaining() 0.
  const uint8_t* buffer_ = nullptr;
  int32_t length_ = 0;
  // Stays within 0..length_, which keeps remaining() from going negative.
  int32_t position_ = 0;
};

// Adds no state of its own. Both overloads of a name are declared again because overriding only
// one would hide the other from callers that use this type directly.
class IntelInputDataStream final : public InputDataStream {
 public:
  uint8_t getMachineCode() const override;
  void readChar(uint16_t* destination, int32_t count) override;
  uint16_t readChar() override;
  void readShort(int16_t* destination, int32_t count) override;
  int16_t readShort() override;
  void readInt(int32_t* destination, int32_t count) override;
  int32_t readInt() override;
  void readLong(int64_t* destination, int32_t count) override;
  int64_t readLong() override;
  void readFloat(float* destination, int32_t count) override;
  float readFloat() override;
  void readDouble(double* destination, int32_t count) override;
  double readDouble() override;
  void readAsciiString(WideString& string, int32_t fieldLength) override;
  void readString(WideString& string) override;
  void readChars(WideString& string, int32_t count) override;

 private:
  // Private templates of a final class can be used only by its own members, so their bodies need
  // to be visible only where those members are defined.
  template <typename T>
  T readOne(const char* outOfBoundsText);
  // An array's size in bytes is count times sizeof(T), which can exceed int32_t; take and peek
  // therefore accept 64 bits. 0x20000000 longs make 4294967296 bytes, which 32 bits would turn
  // into 0.
  template <typename T>
  void readMany(T* destination, int32_t count, const char* lengthText, const char* outOfBoundsText);
};

// Sequential, bounds-checked encoding into a buffer the stream does not own.
class OutputDataStream {
 public:
  virtual ~OutputDataStream() = default;

  static std::unique_ptr<OutputDataStream> createOutputDataStream(uint8_t machineCode,
                                                                  uint8_t* buffer, int32_t length);

  void setBuffer(uint8_t* buffer, int32_t length);
  void skip(int32_t n);  // the skipped bytes keep what they held
  void writeByte(uint8_t value);
  void writeByte(const uint8_t* source, int32_t count);

  int32_t length() const { return length_; }
  int32_t position() const { return position_; }
  int32_t remaining() const { return length_ - position_; }

  virtual uint8_t getMachineCode() const = 0;
  virtual void writeChar(const uint16_t* source, int32_t count) = 0;
  virtual void writeChar(uint16_t value) = 0;
  virtual void writeShort(const int16_t* source, int32_t count) = 0;
  // The method's name fixes the width, not the argument's type: writeShort(70000) is narrowed at
  // the call and passes 4464.
  virtual void writeShort(int16_t value) = 0;
  virtual void writeInt(const int32_t* source, int32_t count) = 0;
  virtual void writeInt(int32_t value) = 0;
  virtual void writeLong(const int64_t* source, int32_t count) = 0;
  virtual void writeLong(int64_t value) = 0;
  virtual void writeFloat(const float* source, int32_t count) = 0;
  virtual void writeFloat(float value) = 0;
  virtual void writeDouble(const double* source, int32_t count) = 0;
  virtual void writeDouble(double value) = 0;
  // At most fieldLength - 1 low bytes, then NULs up to fieldLength.
  virtual void writeAsciiString(const WideString& string, int32_t fieldLength) = 0;
  virtual void writeString(const WideString& string) = 0;
  // `count` characters, cut or padded with blanks; 0 writes the whole string.
  virtual void writeChars(const WideString& string, int32_t count) = 0;

 protected:
  OutputDataStream() = default;
  // There is no peek on this side, so an item written through several takes can be left half done
  // when a later one fails; one take for the whole item avoids that.
  uint8_t* take(int64_t count, const char* outOfBoundsText);

 private:
  uint8_t* buffer_ = nullptr;
  int32_t length_ = 0;
  int32_t position_ = 0;
};

// Stores the low byte first: the int 0x01020304 becomes 04 03 02 01.
class IntelOutputDataStream final : public OutputDataStream {
 public:
  uint8_t getMachineCode() const override;
  void writeChar(const uint16_t* source, int32_t count) override;
  void writeChar(uint16_t value) override;
  void writeShort(const int16_t* source, int32_t count) override;
  void writeShort(int16_t value) override;
  void writeInt(const int32_t* source, int32_t count) override;
  void writeInt(int32_t value) override;
  void writeLong(const int64_t* source, int32_t count) override;
  void writeLong(int64_t value) override;
  void writeFloat(const float* source, int32_t count) override;
  void writeFloat(float value) override;
  void writeDouble(const double* source, int32_t count) override;
  void writeDouble(double value) override;
  // The padding is not removed on reading: "AB" written into 4 bytes comes back from
  // readAsciiString as 4 characters, the last two NUL.
  void writeAsciiString(const WideString& string, int32_t fieldLength) override;
  void writeString(const WideString& string) override;
  // With count 5, "abc" fills 10 bytes, the last 4 holding two blanks; with count 0 it fills 6.
  void writeChars(const WideString& string, int32_t count) override;

 private:
  template <typename T>
  void writeOne(T value, const char* outOfBoundsText);
  template <typename T>
  void writeMany(const T* source, int32_t count, const char* lengthText,
                 const char* outOfBoundsText);
  void putChars(const WideString& string, int32_t count, const char* outOfBoundsText);
};

}  // namespace orv
