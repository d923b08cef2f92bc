#pragma once
#include <cstddef>
#include <string>

namespace orvtool::text {

// The shortest text that reads back as the same value ("0.1", "1e+30", "nan", "-inf"). A
// value that came from a single-precision number is written as that (0.1f as "0.1").
std::string number(double value);
std::string number(float value);

// Room for the text of any number ("-2.2250738585072014e-308" is the longest).
inline constexpr size_t kNumberChars = 32;
// The same text written at `out`, which has room for kNumberChars; returns its end.
char* writeNumber(char* out, double value);
char* writeNumber(char* out, float value);

}  // namespace orvtool::text
