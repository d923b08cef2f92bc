/*
 * Turns the packed date field into display texts and packs such texts again. Both directions rely
 * on spc::unpackDate and spc::packDate for the bit layout, so only the text format is decided
 * here. Parsing never fails: unreadable parts become 0.
 */
#include "access/date_time_text.h"

#include <array>
#include <cstdint>

#include "spc/spc_layout.h"

namespace pellix {

namespace {

// Reads up to N integers separated by `separator` from the start of `text` (as sscanf's
// "%d<sep>%d..." would); numbers not read stay 0.
template <size_t N>
std::array<int32_t, N> readNumbers(const std::string& text, char separator) {
  std::array<int32_t, N> numbers{};
  size_t i = 0;
  for (size_t n = 0; n < N; ++n) {
    if (n > 0) {
      // The separator must follow the digits directly, since blanks are skipped only before a
      // number: "18 /6/2018" yields 18, 0, 0.
      if (i >= text.size() || text[i] != separator) break;
      ++i;
    }
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Accumulation stops once the value exceeds 2^31, so a long run of digits cannot overflow
      // int64_t. The limit is 2^31 itself because -2147483648 is still a valid result; larger
      // magnitudes are clamped below.
      if (value <= INT64_C(0x7FFFFFFF) + 1) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    numbers[n] = static_cast<int32_t>(value < INT32_MIN   ? INT32_MIN
                                      : value > INT32_MAX ? INT32_MAX
                                                          : value);
  }
  return numbers;
}

}  // namespace

std::string dateText(uint32_t fdate) {
  const spc::DateTime d = spc::unpackDate(fdate);
  return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}

std::string timeText(uint32_t fdate) {
  const spc::DateTime d = spc::unpackDate(fdate);
  return std::to_string(d.hour) + (d.minute < 10 ? ":0" : ":") + std::to_string(d.minute);
}

uint32_t packDateTimeText(const std::string& date, const std::string& time) {
  const auto [day, month, year] = readNumbers<3>(date, '/');
  const auto [hour, minute] = readNumbers<2>(time, ':');
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };  // wraps, as 32-bit packing does
  return spc::packDate(u(year), u(month), u(day), u(hour), u(minute));
}

}  // namespace pellix
