#pragma once

#include <cstddef>

// Numbers of the text export and the clipboard text.
namespace pellix::text_export {

inline constexpr size_t kNumberCapacity = 32;

// Writes `value` into `out` (kNumberCapacity bytes, no NUL) as printf's "%lg" shows it: six
// significant digits, fixed or exponent notation as %g chooses, trailing zeros removed, an
// exponent of at least two digits ("1e+06"); "inf", "-inf", "nan" and "-nan" for the rest.
// Returns the number of characters written.
size_t formatNumber(double value, char* out);

}  // namespace pellix::text_export
