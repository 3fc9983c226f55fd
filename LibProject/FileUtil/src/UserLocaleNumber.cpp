#include "UserLocaleNumber.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// The locale of empty name; the classic locale when the runtime cannot build it.
const std::locale& UserLocale() {
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigitOf(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// For a number that does not fit a double: true when it is too large, false
// when too small. The two ranges lie hundreds of powers apart, so the power of
// the leading significant digit plus the exponent decides.
bool Overflows(std::string_view number, bool hex) {
  size_t i = 0;
  int64_t power = 0;
  while (i < number.size() && number[i] == '0') ++i;
  size_t integerDigits = 0;
  while (i < number.size() && IsDigitOf(number[i], hex)) ++i, ++integerDigits;
  if (i < number.size() && number[i] == '.') ++i;
  if (integerDigits > 0) {
    power = static_cast<int64_t>(integerDigits) - 1;
    while (i < number.size() && IsDigitOf(number[i], hex)) ++i;
  } else {
    int64_t zeros = 0;
    while (i < number.size() && number[i] == '0') ++i, ++zeros;
    power = -(zeros + 1);
    while (i < number.size() && IsDigitOf(number[i], hex)) ++i;
  }
  if (hex) power *= 4;
  int64_t exponent = 0;
  if (i < number.size()) {
    ++i;  // 'e' or 'p'
    const bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    for (; i < number.size() && IsDigitOf(number[i], false); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return power + exponent > 0;
}

}  // namespace

double UserLocaleToDouble(const char* text) {
  // The text up to the first character the user's locale does not read as
  // part of a number, with its decimal point as ".".
  const char point = std::use_facet<std::numpunct<char>>(UserLocale()).decimal_point();
  std::string number;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == point) {
      number.push_back('.');
    } else if (*p == '.') {
      break;
    } else {
      number.push_back(*p);
    }
  }

  size_t start = 0;
  while (start < number.size() && IsCSpace(number[start])) ++start;
  bool negative = false;
  if (start < number.size() && (number[start] == '+' || number[start] == '-')) {
    negative = number[start] == '-';
    ++start;
  }
  if (start < number.size() && (number[start] == '+' || number[start] == '-')) return 0.0;

  bool hex = false;
  if (number.size() - start > 2 && number[start] == '0' && (number[start + 1] == 'x' || number[start + 1] == 'X') &&
      (IsDigitOf(number[start + 2], true) ||
       (number[start + 2] == '.' && start + 3 < number.size() && IsDigitOf(number[start + 3], true)))) {
    hex = true;
    start += 2;
  }
  const char* first = number.data() + start;
  const char* last = number.data() + number.size();
  double value = 0.0;
  const std::chars_format format = hex ? std::chars_format::hex : std::chars_format::general;
  const std::from_chars_result result = std::from_chars(first, last, value, format);
  if (result.ec == std::errc::result_out_of_range) {
    value = Overflows(std::string_view(first, static_cast<size_t>(result.ptr - first)), hex)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::string UserLocaleFormatExponent(double value) {
  std::ostringstream out;
  out.imbue(UserLocale());
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(6);
  out << value;
  return out.str();
}
