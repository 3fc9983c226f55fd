// Floating-point text in the user's default locale, without touching the
// process locale: each conversion consults the locale itself.
#pragma once
#include <string>

// Reads the leading number as the C library reads a double (blanks, sign,
// digits, exponent, "inf", "nan", "0x" hexadecimal), with the decimal point of
// the user's locale. 0.0 when the text does not start with a number.
double UserLocaleToDouble(const char* text);
// The value in the form of "%e" (six fraction digits, two-digit exponent at least).
std::string UserLocaleFormatExponent(double value);
