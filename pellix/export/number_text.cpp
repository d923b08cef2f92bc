#include "export/number_text.h"

#include <charconv>

namespace pellix::text_export {

size_t formatNumber(double value, char* out) {
  // The general format at precision 6 is %g's conversion, made without the locale.
  const std::to_chars_result result = std::to_chars(out, out + kNumberCapacity, value, std::chars_format::general, 6);
  return static_cast<size_t>(result.ptr - out);
}

}  // namespace pellix::text_export
