#pragma once
#include <string>

namespace orvtool::text {

// The shortest text that reads back as the same value ("0.1", "1e+30", "nan", "-inf"). A
// value that came from a single-precision number is written as that (0.1f as "0.1").
std::string number(double value);
std::string number(float value);

}  // namespace orvtool::text
