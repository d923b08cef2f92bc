/*
 * Decompresses step by step with a single z_stream that lives from the constructor to end() or the
 * destructor. setInput binds a range of compressed bytes; each inflate call lends zlib the unread
 * rest and the caller's room, then records how much was consumed, so the next call resumes there.
 */
#include "io/inflate_stream.h"

#include <new>
#include <string>

#include "base/exceptions.h"

namespace orv {

namespace {

// zlib's own text for a failure, or the result's name when it gave none.
std::string zlibMessage(const z_stream& strm, int result) {
  if (strm.msg != nullptr) return strm.msg;
  switch (result) {
    case Z_STREAM_ERROR:
      return "Z_STREAM_ERROR";
    case Z_DATA_ERROR:
      return "Z_DATA_ERROR";
    case Z_VERSION_ERROR:
      return "Z_VERSION_ERROR";
    default:
      return "zlib error " + std::to_string(result);
  }
}

}  // namespace

InflateStream::InflateStream(bool nowrap) {
  // The braces zero the structure; null allocator fields make zlib use its own defaults.
  strm_.reset(new (std::nothrow) z_stream{});
  if (!strm_) throw NullPointerException("strm = 0");
  // Negative window bits tell zlib to expect raw deflate, without the zlib header and checksum.
  const int result = inflateInit2(strm_.get(), nowrap ? -MAX_WBITS : MAX_WBITS);
  if (result == Z_OK) return;
  // The text must be copied before the reset, which frees the structure it is read from.
  const std::string text = zlibMessage(*strm_, result);
  strm_.reset();
  if (result == Z_MEM_ERROR) throw IOException("Memory error");
  throw IOException(text.c_str());
}

InflateStream::~InflateStream() {
  // end() empties strm_, so zlib's state is not released twice.
  if (strm_) inflateEnd(strm_.get());
}

void InflateStream::setInput(const uint8_t* buffer, int32_t bufferLength, int32_t offset,
                             int32_t length) {
  if (buffer == nullptr) throw NullPointerException("b");
  // Subtracting in 64 bits avoids the overflow offset + length could have. With bufferLength 10
  // and length 4, the largest offset accepted is 6.
  if (offset < 0 || length < 0 ||
      static_cast<int64_t>(offset) > static_cast<int64_t>(bufferLength) - length) {
    throw IndexOutOfBoundsException("offset or length");
  }
  input_ = buffer;
  inputOffset_ = offset;
  inputLength_ = length;
}

int32_t InflateStream::inflate(uint8_t* destination, int32_t inputBufferLength, int32_t offset,
                               int32_t length) {
  if (destination == nullptr) throw NullPointerException("b = null");
  if (offset < 0 || length < 0 || offset > length)
    throw IndexOutOfBoundsException("offset or length");
  if (!strm_) throw NullPointerException("strm = 0");
  // zlib only reads its input, so it works on the bound buffer directly; the length the
  // caller names must still cover the bytes not yet consumed.
  if (inputLength_ > 0 && static_cast<int64_t>(inputOffset_) + inputLength_ > inputBufferLength) {
    throw IndexOutOfBoundsException("offset or length");
  }

  z_stream& strm = *strm_;
  // Without bound input the pointer is null and the length 0, so zlib has nothing to read.
  strm.next_in = const_cast<Bytef*>(input_ != nullptr ? input_ + inputOffset_ : nullptr);
  strm.avail_in = static_cast<uInt>(inputLength_);
  strm.next_out = destination + offset;
  strm.avail_out = static_cast<uInt>(length);

  const int result = ::inflate(&strm, Z_NO_FLUSH);
  switch (result) {
    case Z_STREAM_END:
      // Nothing sets this back, not even a new setInput. The fall-through still counts the bytes
      // of this last call.
      finished_ = true;
      [[fallthrough]];
    case Z_OK: {
      // avail_in is now what zlib left over: 100 bytes offered and 30 left means 70 consumed.
      const int32_t consumed = inputLength_ - static_cast<int32_t>(strm.avail_in);
      inputOffset_ += consumed;
      inputLength_ -= consumed;
      return length - static_cast<int32_t>(strm.avail_out);
    }
    case Z_NEED_DICT:
    // zlib could make no progress, for lack of input or room; this is not fatal, and a later call
    // can go on.
    case Z_BUF_ERROR:
      return 0;
    case Z_MEM_ERROR:
      throw IOException("Z_MEM_ERROR");
    default:
      throw IOException(zlibMessage(strm, result).c_str());
  }
}

void InflateStream::end() {
  if (!strm_) return;
  if (inflateEnd(strm_.get()) == Z_STREAM_ERROR) throw IOException("Z_STREAM_ERROR");
  strm_.reset();
  input_ = nullptr;
}

}  // namespace orv
