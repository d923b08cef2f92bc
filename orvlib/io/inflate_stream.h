#pragma once

#include <cstdint>
#include <memory>

#include <zlib.h>

namespace orv {

// Decompresses zlib-format data (or raw deflate with `nowrap`) into a caller's buffer,
// driving zlib's inflater. Several inflate calls may follow one another over one input.
class InflateStream {
 public:
  explicit InflateStream(bool nowrap = false);
  ~InflateStream();  // releases zlib's state too when end() was not called
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Binds the `length` compressed bytes of `buffer` that start at `offset`; nothing is copied.
  void setInput(const uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t length);
  // Decompresses into destination[offset .. offset + length) and returns the bytes produced.
  // A truncated input is no error: fewer bytes come back and isFinished() stays false.
  int32_t inflate(uint8_t* destination, int32_t inputBufferLength, int32_t offset, int32_t length);
  int32_t inflate(uint8_t* destination, int32_t inputBufferLength, int32_t length) {
    return inflate(destination, inputBufferLength, 0, length);
  }
  bool isFinished() const { return finished_; }
  // Releases zlib's state; a second call does nothing, and inflate fails afterwards.
  void end();

 private:
  std::unique_ptr<z_stream> strm_;
  const uint8_t* input_ = nullptr;
  int32_t inputOffset_ = 0;
  int32_t inputLength_ = 0;
  bool finished_ = false;
};

}  // namespace orv
