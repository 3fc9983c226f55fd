#include "UserLocaleNumber.h"

#include <locale>
#include <sstream>
#include <stdexcept>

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

}  // namespace

double UserLocaleToDouble(const char* text) {
  std::istringstream in(text ? text : "");
  in.imbue(UserLocale());
  double value = 0.0;
  in >> value;
  return in.fail() ? 0.0 : value;
}

std::string UserLocaleFormatExponent(double value) {
  std::ostringstream out;
  out.imbue(UserLocale());
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(6);
  out << value;
  return out.str();
}
