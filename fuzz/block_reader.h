#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvlib.h"

// Reads every item of a data block through the C interface, and sums up everything it was
// given back, so that two readings of the same block can be compared.
namespace fuzz {

class Digest {
 public:
  void add(const void* bytes, size_t length) {
    value_ = adler32(value_, static_cast<const Bytef*>(bytes), static_cast<uInt>(length));
  }
  template <typename T>
  void add(T value) {
    add(&value, sizeof value);
  }
  uint32_t value() const { return static_cast<uint32_t>(value_); }

 private:
  uLong value_ = adler32(0, nullptr, 0);
};

// Text out, with the length asked for first; the text is never longer than its block.
template <typename Read>
void readText(Digest& digest, Read&& read) {
  const int length = read(nullptr, 0);
  digest.add(length);
  if (length <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  digest.add(read(buffer.data(), length));
  digest.add(buffer.data(), buffer.size());
}

// Elements from 0 on, a piece at a time, until a piece fails or all `count` are read. The
// values array is sized for the largest element (a pair of doubles).
template <typename Read>
void readPieces(Digest& digest, int64_t count, Read&& read) {
  constexpr int kPiece = 256;
  double values[2 * kPiece] = {};
  for (int64_t start = 0; start < count; start += kPiece) {
    const int length = static_cast<int>(std::min<int64_t>(kPiece, count - start));
    const int status = read(static_cast<int>(start), values, length);
    digest.add(status);
    if (status != 0) return;
    digest.add(values, sizeof values);
  }
}

inline void readDescriptor(Digest& digest, DataDescriptor* d) {
  digest.add(orv_getNbrDims(d));
  readText(digest, [&](char* b, int n) { return orv_getName(d, b, n); });
  for (int axis = -1; axis <= 4; ++axis) {
    digest.add(orv_getAxisType(d, axis));
    digest.add(orv_getAxisNPts(d, axis));
    digest.add(orv_getAxisMinValue(d, axis));
    digest.add(orv_getAxisMaxValue(d, axis));
    readText(digest, [&](char* b, int n) { return orv_getAxisName(d, axis, b, n); });
    readText(digest, [&](char* b, int n) { return orv_getAxisUnits(d, axis, b, n); });
  }
}

inline uint32_t readBlock(DataBlock* block) {
  Digest digest;
  const int entries = orv_getDataDescriptorNbrEntries(block);
  digest.add(entries);
  DataDirectory* directory = orv_getDataDirectory(block);
  for (int i = -1; i <= entries; ++i) {
    DataDescriptor* d = orv_getDataDescriptorByIndex(block, i);
    if (d == nullptr) continue;
    readDescriptor(digest, d);
    std::vector<char> name(static_cast<size_t>(std::max(orv_getName(d, nullptr, 0), 0)) + 1);
    orv_getName(d, name.data(), static_cast<int>(name.size()) - 1);
    digest.add(orv_getParamIndex(block, name.data()));
    digest.add(orv_getDataDescriptor(block, name.data()) == d);
    digest.add(orv_getDataDescriptorFromDD(directory, name.data()) == d);

    int64_t points = 1;
    for (int axis = 1; axis < orv_getNbrDims(d); ++axis)
      points *= std::max(orv_getAxisNPts(d, axis), 0);
    readPieces(digest, points, [&](int start, void* values, int length) {
      return orv_readParamByIndex(block, i, start, values, length);
    });
    double one[2] = {};
    digest.add(orv_readParam(block, name.data(), 0, one, 1));
    digest.add(one);
    readText(digest, [&](char* b, int n) { return orv_readAsciiStringByIndex(block, i, b, n); });
    readText(digest, [&](char* b, int n) { return orv_readStringByIndex(block, i, b, n); });
    readText(digest, [&](char* b, int n) { return orv_readAsciiString(block, name.data(), b, n); });
    readText(digest, [&](char* b, int n) { return orv_readString(block, name.data(), b, n); });
    for (int axis = 1; axis < orv_getNbrDims(d); ++axis) {
      const int64_t nPts = orv_getAxisNPts(d, axis);
      auto read = [&](int start, void* values, int length) {
        return orv_readAxis(block, name.data(), axis, start, values, length);
      };
      // A computed axis costs nothing to store: read only its ends.
      if (orv_getAxisType(d, axis) == NO_TYPE) {
        readPieces(digest, std::min<int64_t>(nPts, 256), read);
        if (nPts > 256) {
          readPieces(digest, 1,
                     [&](int, void* v, int n) { return read(static_cast<int>(nPts - 1), v, n); });
        }
      } else {
        readPieces(digest, nPts, read);
      }
    }
  }
  return digest.value();
}

}  // namespace fuzz
