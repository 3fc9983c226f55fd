// Floating-point text in the user's default locale, without touching the
// process locale: each conversion uses its own stream imbued with the locale.
#pragma once
#include <string>

// 0.0 when the text does not start with a number.
double UserLocaleToDouble(const char* text);
// The value in the form of "%e" (six fraction digits, two-digit exponent at least).
std::string UserLocaleFormatExponent(double value);
