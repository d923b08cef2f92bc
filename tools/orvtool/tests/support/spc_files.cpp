/*
 * Lays out an SPC file in memory: a zeroed 512-byte header, then for each spectrum a 32-byte
 * subheader, its X array if asked for, and its Y values. Numbers go through store, so they are
 * little-endian on any host.
 */
#include "support/spc_files.h"

#include <cstring>

#include "support/files.h"

namespace orvtool::test {

namespace {

void storeFloat(std::vector<uint8_t>& bytes, size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  store(bytes, offset, bits, 4);
}

void storeDouble(std::vector<uint8_t>& bytes, size_t offset, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  store(bytes, offset, bits, 8);
}

void appendFloats(std::vector<uint8_t>& bytes, const std::vector<float>& values) {
  for (float v : values) {
    bytes.resize(bytes.size() + 4);
    storeFloat(bytes, bytes.size() - 4, v);
  }
}

}  // namespace

std::vector<uint8_t> spcImage(const SpcRecipe& recipe) {
  const bool multi = recipe.spectra.size() != 1;
  std::vector<uint8_t> bytes(512, 0);
  bytes[0] = static_cast<uint8_t>((multi ? 0x04 : 0) | (recipe.xArrays ? 0xC0 : 0));
  bytes[1] = 0x4B;
  bytes[3] = 0x80;  // float Y values
  // At least one spectrum is needed, and its X must not be empty unless xRange is given.
  const SpcSpectrum& first = recipe.spectra.front();
  // With X arrays the count stands in each subheader instead. Without them this one count serves
  // all spectra, so their Y lengths must agree.
  store(bytes, 4, recipe.xArrays ? 0 : first.y.size(), 4);
  storeDouble(bytes, 8, recipe.xRange ? (*recipe.xRange)[0] : first.x.front());
  storeDouble(bytes, 16, recipe.xRange ? (*recipe.xRange)[1] : first.x.back());
  store(bytes, 24, recipe.spectra.size(), 4);
  bytes[28] = recipe.fxtype;
  bytes[29] = recipe.fytype;
  store(bytes, 32, recipe.fdate, 4);
  // A longer comment is cut to 129 bytes.
  std::memcpy(bytes.data() + 88, recipe.comment.data(),
              std::min<size_t>(recipe.comment.size(), 129));
  for (const SpcSpectrum& s : recipe.spectra) {
    // An index, since the resize below may move the bytes.
    const size_t subheader = bytes.size();
    bytes.resize(bytes.size() + 32, 0);
    bytes[subheader + 1] = 0x80;
    storeFloat(bytes, subheader + 4, s.z);
    if (recipe.xArrays) {
      store(bytes, subheader + 16, s.y.size(), 4);
      appendFloats(bytes, s.x);
    }
    appendFloats(bytes, s.y);
  }
  return bytes;
}

// Needs n of at least 2, as the step divides by n - 1. Five points from 100 to 500 give 100, 200,
// 300, 400, 500.
SpcSpectrum evenSpectrum(int n, float first, float last, float base, float z) {
  SpcSpectrum s;
  s.z = z;
  for (int k = 0; k < n; ++k) {
    s.x.push_back(first + (last - first) * static_cast<float>(k) / static_cast<float>(n - 1));
    s.y.push_back(base + static_cast<float>(k));
  }
  return s;
}

}  // namespace orvtool::test
