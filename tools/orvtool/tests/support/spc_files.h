#pragma once
// SPC files made by the tests: the new 512-byte header with float Y values, either Y only
// (X evenly spaced from the first spectrum's first to last value) or an X array for every
// spectrum.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvtool::test {

struct SpcSpectrum {
  std::vector<float> x;
  std::vector<float> y;
  float z = 0;
};

struct SpcRecipe {
  std::vector<SpcSpectrum> spectra;
  bool xArrays = false;  // an X array for every spectrum
  uint8_t fxtype = 13;   // Raman shift
  uint8_t fytype = 4;    // counts
  std::string comment;
  uint32_t fdate = (((2024u * 16 + 5) * 32 + 17) * 32 + 9) * 64 + 30;  // 17/5/2024 9:30
  // The header's first and last X, which the file's X values are spaced between (doubles, so
  // any range); by default the first spectrum's first and last X.
  std::optional<std::array<double, 2>> xRange;
};

std::vector<uint8_t> spcImage(const SpcRecipe& recipe);

// n points from `first` to `last`, and Y = base + k.
SpcSpectrum evenSpectrum(int n, float first, float last, float base, float z = 0);

}  // namespace orvtool::test
