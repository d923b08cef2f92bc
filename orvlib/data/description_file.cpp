#include "data/description_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "data/type_codes.h"
#include "platform/platform.h"

namespace orv {

namespace {

// A read takes at most this many bytes, the line end included; the rest of a longer line
// comes with the next read.
constexpr int kReadBytes = 255;

constexpr std::string_view kBlanks = " \t\n\r";
constexpr std::string_view kQuotes = "\"\t\n\r";

// Cuts one line into tokens, each taken with one of the two delimiter sets.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}

  // The next run of characters outside `delimiters`; the delimiter after it is consumed.
  std::optional<std::string_view> next(std::string_view delimiters) {
    const size_t start = rest_.find_first_not_of(delimiters);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t end = rest_.find_first_of(delimiters, start);
    const std::string_view token =
        rest_.substr(start, end == std::string_view::npos ? end : end - start);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return token;
  }

 private:
  std::string_view rest_;
};

// An optional sign and decimal digits, stopping at anything else; no digits read as 0.
// Values beyond 32 bits are held at the nearest limit.
int32_t integerOf(std::string_view token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
  return static_cast<int32_t>(value);
}

// The power of ten of the first significant digit of a decimal number (digits, an optional
// fraction, an optional exponent) that has one; exponents are held far beyond any double's.
int64_t decimalOrder(std::string_view number) {
  size_t i = 0;
  // Up by one per integer digit from the first significant one; down by one per fraction
  // zero before it.
  int64_t order = -1;
  bool significant = false, inFraction = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      inFraction = true;
    } else if (c >= '0' && c <= '9') {
      if (!significant && c != '0') significant = true;
      if (significant && !inFraction) ++order;
      if (!significant && inFraction) --order;
    } else {
      break;
    }
  }
  int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  return order + exponent;
}

// Decimal notation with an optional exponent, independent of the process locale; a token
// that does not start with a number reads as 0. A number beyond the range of double reads as
// the C library's strtod gives it: infinity with its sign, or a zero with its sign when it is
// too small for even the smallest subnormal.
double numberOf(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec == std::errc()) return value;
  if (result.ec != std::errc::result_out_of_range) return 0.0;
  std::string_view number = token.substr(0, static_cast<size_t>(result.ptr - token.data()));
  const bool negative = number.front() == '-';
  if (negative) number.remove_prefix(1);
  // Out of range is beyond 1e308 or below 1e-324: the order of its first digit tells which.
  const double magnitude = decimalOrder(number) > 0 ? HUGE_VAL : 0.0;
  return negative ? -magnitude : magnitude;
}

WideString textOf(std::string_view token) {
  return WideString(token.data(), static_cast<int32_t>(token.size()));
}

class Parser {
 public:
  explicit Parser(DataDirectory& directory) : directory_(directory) {}

  void line(std::string_view text, int lineNumber) {
    lineNumber_ = lineNumber;
    if (!text.empty() && (text[0] == '#' || text[0] == '/')) return;
    if (text.size() >= 2 && text[0] == '\r' && text[1] == '\n') return;
    Tokens tokens(text);
    if (!current_) {
      header(tokens);
    } else {
      axis(tokens);
    }
  }

 private:
  std::string_view required(Tokens& tokens, std::string_view delimiters) const {
    const auto token = tokens.next(delimiters);
    if (!token) fail();
    return *token;
  }

  [[noreturn]] void fail() const {
    throw OrvException("Error at line " + std::to_string(lineNumber_));
  }

  void header(Tokens& tokens) {
    if (required(tokens, kBlanks) != "DataDescriptor") fail();
    const std::string_view name = required(tokens, kQuotes);
    const int32_t nbrDim = integerOf(required(tokens, kBlanks));
    const int32_t sizePrefixed = integerOf(required(tokens, kBlanks));
    current_ = std::make_unique<DataDescriptor>(textOf(name), nbrDim);
    current_->setSizePrefixed(sizePrefixed);
    nextAxis_ = 0;
  }

  void axis(Tokens& tokens) {
    const std::string_view name = required(tokens, kQuotes);
    required(tokens, kQuotes);  // the gap between the two quoted texts
    const std::string_view units = required(tokens, kQuotes);
    const int32_t type = typeCodeFromName(required(tokens, kBlanks));
    if (type < 0) fail();
    const int32_t nPts = integerOf(required(tokens, kBlanks));
    const double minValue = numberOf(required(tokens, kBlanks));
    const double maxValue = numberOf(required(tokens, kBlanks));
    DataDescriptor& d = *current_;
    d.setAxisName(nextAxis_, textOf(name));
    d.setAxisUnits(nextAxis_, textOf(units));
    d.setAxisType(nextAxis_, type);
    d.storeAxisNPts(nextAxis_, nPts);
    d.setAxisMinValue(nextAxis_, minValue);
    d.setAxisMaxValue(nextAxis_, maxValue);
    if (++nextAxis_ == d.nbrDim()) directory_.addEntry(std::move(current_));
  }

  DataDirectory& directory_;
  std::unique_ptr<DataDescriptor> current_;
  int32_t nextAxis_ = 0;
  int lineNumber_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::unique_ptr<DataDirectory> readDescriptionFile(const char* fileName) {
  if (fileName == nullptr) throw OrvException("Factory input file name");
  // Only a regular file: opening a FIFO would wait for its other end.
  if (!platform::isRegularFile(fileName)) throw OrvException("Factory input file name");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
  if (!file) throw OrvException("Factory input file name");
  auto directory = std::make_unique<DataDirectory>();
  directory->setFactoryOwned();
  Parser parser(*directory);
  char buffer[kReadBytes + 1];
  for (int lineNumber = 1; std::fgets(buffer, sizeof buffer, file.get()) != nullptr; ++lineNumber) {
    parser.line(std::string_view(buffer, std::strlen(buffer)), lineNumber);
  }
  return directory;
}

}  // namespace orv
