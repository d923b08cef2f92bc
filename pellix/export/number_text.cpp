#include "export/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pellix::text_export {

namespace {

constexpr int kPrecision = 6;  // %g's default

// The exact conversion, made without the locale: slow, but right for every value.
size_t exactNumber(double value, char* out) {
  const std::to_chars_result result =
      std::to_chars(out, out + kNumberCapacity, value, std::chars_format::general, kPrecision);
  return static_cast<size_t>(result.ptr - out);
}

// A value's six significant digits (trailing zeros dropped) and the exponent of the first.
struct Digits {
  char digit[kPrecision];
  int count = 0;
  int exponent = 0;
};

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;

constexpr auto kPowersOfTen = [] {
  std::array<Wide, 22> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// The digits of 1e-15 <= value < 2^53 by exact integer arithmetic: value is m / 2^s, and
// value * 10^(5 - e) is rounded to an integer of six digits, half to even as printf rounds.
// Answers false for values outside that range.
bool sixDigits(double value, Digits& d) {
  if (!(value >= 1e-15 && value < 0x1p53)) return false;
  // A normal double: m = 2^52 + its 52 stored bits, value = m * 2^(stored exponent - 1075).
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int binaryExponent = static_cast<int>(bits >> 52) - 1075;  // value = m * 2^binaryExponent
  const int s = -binaryExponent;                                   // 0 <= s <= 102
  // 2^52 <= m < 2^53, so log10(value) lies in [(binaryExponent + 52) log10(2), ...): e is
  // never above floor(log10(value)), and at most one below it.
  // (x * 78913) >> 18 is floor(x * log10(2)) for |x| < 2620.
  int e = ((binaryExponent + 52) * 78913) >> 18;
  Wide digits = 0;
  int rest = 0;  // how what remains compares with one half: -1, 0 or 1
  for (;;) {
    const int p = 5 - e;  // -10 <= p <= 21
    if (p >= 0) {
      const Wide scaled = m * kPowersOfTen[static_cast<size_t>(p)];
      digits = scaled >> s;
      const Wide remainder = scaled - (digits << s);
      rest = s == 0                              ? -1
             : remainder < (Wide{1} << (s - 1))  ? -1
             : remainder == (Wide{1} << (s - 1)) ? 0
                                                 : 1;
    } else {
      const Wide divisor = kPowersOfTen[static_cast<size_t>(-p)] << s;
      digits = m / divisor;
      const Wide twice = 2 * (m - digits * divisor);
      rest = twice < divisor ? -1 : twice == divisor ? 0 : 1;
    }
    if (digits < 1000000) break;
    ++e;
  }
  if (rest > 0 || (rest == 0 && digits % 2 == 1)) ++digits;
  if (digits == 1000000) {  // 999999.5 is 1e+06
    digits = 100000;
    ++e;
  }
  auto six = static_cast<uint32_t>(digits);
  for (int i = kPrecision - 1; i >= 0; --i) {
    d.digit[i] = static_cast<char>('0' + six % 10);
    six /= 10;
  }
  d.count = kPrecision;
  while (d.count > 1 && d.digit[d.count - 1] == '0') --d.count;
  d.exponent = e;
  return true;
}
#else
bool sixDigits(double, Digits&) { return false; }
#endif

// %g's layout of the rounded digits: fixed notation when -4 <= exponent < precision,
// otherwise d.ddddde+XX; no trailing zeros, no point without a fraction.
size_t layOut(bool negative, const Digits& d, char* out) {
  char* p = out;
  if (negative) *p++ = '-';
  const int e = d.exponent;
  if (e >= -4 && e < kPrecision) {
    if (e < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -e - 1; ++i) *p++ = '0';
      std::memcpy(p, d.digit, static_cast<size_t>(d.count));
      p += d.count;
    } else {
      for (int i = 0; i <= e; ++i) *p++ = i < d.count ? d.digit[i] : '0';
      if (d.count > e + 1) {
        *p++ = '.';
        std::memcpy(p, d.digit + e + 1, static_cast<size_t>(d.count - e - 1));
        p += d.count - e - 1;
      }
    }
  } else {
    *p++ = d.digit[0];
    if (d.count > 1) {
      *p++ = '.';
      std::memcpy(p, d.digit + 1, static_cast<size_t>(d.count - 1));
      p += d.count - 1;
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int magnitude = e < 0 ? -e : e;
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t formatNumber(double value, char* out) {
  // The general conversion costs several times the integer arithmetic that gives the same
  // digits for the values spectra hold; it stays for the rest.
  Digits digits;
  if (!sixDigits(std::fabs(value), digits)) return exactNumber(value, out);
  return layOut(std::signbit(value), digits, out);
}

}  // namespace pellix::text_export
