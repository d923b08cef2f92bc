#include "text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvtool::text {

namespace {

char* copy(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// to_chars would write a NaN with its sign bit set as "-nan": every NaN is "nan".
template <typename Real>
char* shortest(char* out, Real value) {
  if (!std::isfinite(value))
    return copy(out, std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
  return std::to_chars(out, out + kNumberChars, value).ptr;
}

template <typename Real>
std::string shortestText(Real value) {
  char buffer[kNumberChars];
  return std::string(buffer, shortest(buffer, value));
}

}  // namespace

std::string number(double value) { return shortestText(value); }
std::string number(float value) { return shortestText(value); }
char* writeNumber(char* out, double value) { return shortest(out, value); }
char* writeNumber(char* out, float value) { return shortest(out, value); }

}  // namespace orvtool::text
