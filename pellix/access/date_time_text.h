#pragma once

#include <cstdint>
#include <string>

// The packed fdate as the Date and Time texts, and those texts packed again.
namespace pellix {

// "day/month/year" without leading zeros, e.g. "18/6/2018".
std::string dateText(uint32_t fdate);
// "hour:minute" with the minute in two digits, e.g. "9:05".
std::string timeText(uint32_t fdate);

// Packs a date text ("day/month/year") and a time text ("hour:minute"). Each is read as
// decimal integers (optional leading blanks and sign) separated by its separator; reading
// stops at the first text that is not such a number, and every number not read counts as
// 0. A number beyond the 32-bit range is taken as the nearest 32-bit value.
uint32_t packDateTimeText(const std::string& date, const std::string& time);

}  // namespace pellix
