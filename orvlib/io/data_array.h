#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "io/wide_string.h"

namespace orv {

// A bounds-checked byte window inside a buffer the array owns, with typed reads and writes at
// positions counted from the window's start. The `offset` bytes in front of the window belong
// to whoever made the array (a container keeps its record fields there); the typed
// operations never touch them.
class DataArray {
 public:
  virtual ~DataArray() = default;

  // Only MACHINE_CODE_INTEL exists (IllegalArgumentException "Unsupported machineCode").
  // An empty buffer is replaced by offset + length zero bytes.
  static std::unique_ptr<DataArray> createDataArray(uint8_t machineCode,
                                                    std::vector<uint8_t> buffer, int32_t offset,
                                                    int32_t length);

  // Binds another buffer, which must hold offset + length bytes (an empty one only for length
  // 0). Returns the previous buffer, for the caller to keep or drop.
  std::vector<uint8_t> setBuffer(std::vector<uint8_t> buffer, int32_t offset, int32_t length);
  // Moves the window inside the same buffer.
  void setWindow(int32_t offset, int32_t length);
  // Makes the buffer at least `size` bytes long, keeping its bytes and the window; the new
  // bytes are 0. The memory behind it grows by half again at the least, so that a buffer
  // grown step by step costs amortised linear time in its final size.
  void growBuffer(int32_t size);

  // The whole buffer, prefix included, and the window's place in it.
  uint8_t* buffer() { return buffer_.data(); }
  const uint8_t* buffer() const { return buffer_.data(); }
  int32_t bufferSize() const { return static_cast<int32_t>(buffer_.size()); }
  int32_t offset() const { return offset_; }
  int32_t length() const { return length_; }

  uint8_t readByte(int32_t position) const;
  void readByte(int32_t position, uint8_t* destination, int32_t count) const;
  void writeByte(int32_t position, const uint8_t* source, int32_t count);

  virtual uint8_t getMachineCode() const = 0;
  virtual void readChar(int32_t position, uint16_t* destination, int32_t count) const = 0;
  virtual uint16_t readChar(int32_t position) const = 0;
  virtual void writeChar(int32_t position, const uint16_t* source, int32_t count) = 0;
  virtual void writeChar(int32_t position, uint16_t value) = 0;
  virtual void readShort(int32_t position, int16_t* destination, int32_t count) const = 0;
  virtual int16_t readShort(int32_t position) const = 0;
  virtual void writeShort(int32_t position, const int16_t* source, int32_t count) = 0;
  virtual void writeShort(int32_t position, int16_t value) = 0;
  virtual void readInt(int32_t position, int32_t* destination, int32_t count) const = 0;
  virtual int32_t readInt(int32_t position) const = 0;
  virtual void writeInt(int32_t position, const int32_t* source, int32_t count) = 0;
  virtual void writeInt(int32_t position, int32_t value) = 0;
  virtual void readLong(int32_t position, int64_t* destination, int32_t count) const = 0;
  virtual int64_t readLong(int32_t position) const = 0;
  virtual void writeLong(int32_t position, const int64_t* source, int32_t count) = 0;
  virtual void writeLong(int32_t position, int64_t value) = 0;
  virtual void readFloat(int32_t position, float* destination, int32_t count) const = 0;
  virtual float readFloat(int32_t position) const = 0;
  virtual void writeFloat(int32_t position, const float* source, int32_t count) = 0;
  virtual void writeFloat(int32_t position, float value) = 0;
  virtual void readDouble(int32_t position, double* destination, int32_t count) const = 0;
  virtual double readDouble(int32_t position) const = 0;
  virtual void writeDouble(int32_t position, const double* source, int32_t count) = 0;
  virtual void writeDouble(int32_t position, double value) = 0;
  virtual void readAsciiString(int32_t position, int32_t fieldLength, WideString& string) const = 0;
  virtual void writeAsciiString(int32_t position, const WideString& string,
                                int32_t fieldLength) = 0;
  virtual void readString(int32_t position, WideString& string) const = 0;
  virtual void writeString(int32_t position, const WideString& string) = 0;
  // Low bytes of `count` 16-bit cells, widened again by sign extension.
  virtual void readChars(int32_t position, int32_t count, WideString& string) const = 0;
  // `count` characters, cut or padded with 0x0000; 0 writes the whole string.
  virtual void writeChars(int32_t position, const WideString& string, int32_t count) = 0;

 protected:
  DataArray(std::vector<uint8_t> buffer, int32_t offset, int32_t length);
  // Window bytes [position, position + count), after checking they lie inside it.
  const uint8_t* region(int64_t position, int64_t count, const char* outOfBoundsText) const;
  uint8_t* region(int64_t position, int64_t count, const char* outOfBoundsText);

 private:
  std::vector<uint8_t> buffer_;
  int32_t offset_ = 0;
  int32_t length_ = 0;
};

class IntelDataArray final : public DataArray {
 public:
  // An empty buffer is replaced by offset + length zero bytes.
  IntelDataArray(std::vector<uint8_t> buffer, int32_t offset, int32_t length);

  uint8_t getMachineCode() const override;
  void readChar(int32_t position, uint16_t* destination, int32_t count) const override;
  uint16_t readChar(int32_t position) const override;
  void writeChar(int32_t position, const uint16_t* source, int32_t count) override;
  void writeChar(int32_t position, uint16_t value) override;
  void readShort(int32_t position, int16_t* destination, int32_t count) const override;
  int16_t readShort(int32_t position) const override;
  void writeShort(int32_t position, const int16_t* source, int32_t count) override;
  void writeShort(int32_t position, int16_t value) override;
  void readInt(int32_t position, int32_t* destination, int32_t count) const override;
  int32_t readInt(int32_t position) const override;
  void writeInt(int32_t position, const int32_t* source, int32_t count) override;
  void writeInt(int32_t position, int32_t value) override;
  void readLong(int32_t position, int64_t* destination, int32_t count) const override;
  int64_t readLong(int32_t position) const override;
  void writeLong(int32_t position, const int64_t* source, int32_t count) override;
  void writeLong(int32_t position, int64_t value) override;
  void readFloat(int32_t position, float* destination, int32_t count) const override;
  float readFloat(int32_t position) const override;
  void writeFloat(int32_t position, const float* source, int32_t count) override;
  void writeFloat(int32_t position, float value) override;
  void readDouble(int32_t position, double* destination, int32_t count) const override;
  double readDouble(int32_t position) const override;
  void writeDouble(int32_t position, const double* source, int32_t count) override;
  void writeDouble(int32_t position, double value) override;
  void readAsciiString(int32_t position, int32_t fieldLength, WideString& string) const override;
  void writeAsciiString(int32_t position, const WideString& string, int32_t fieldLength) override;
  void readString(int32_t position, WideString& string) const override;
  void writeString(int32_t position, const WideString& string) override;
  void readChars(int32_t position, int32_t count, WideString& string) const override;
  void writeChars(int32_t position, const WideString& string, int32_t count) override;

 private:
  template <typename T>
  T readOne(int32_t position, const char* text) const;
  template <typename T>
  void writeOne(int32_t position, T value, const char* text);
  template <typename T>
  void readMany(int32_t position, T* destination, int32_t count, const char* text) const;
  template <typename T>
  void writeMany(int32_t position, const T* source, int32_t count, const char* text);
};

}  // namespace orv
