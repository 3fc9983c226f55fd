// Text to number conversions with fixed 32-bit ranges on every platform.
//
// ToInt32 / ToUInt32 follow the C library's strtol / strtoul for a 32-bit
// long: leading white space, an optional sign, an optional "0x" prefix in base
// 16, then digits up to the first character that is not one. No digits gives 0.
// The signed conversion saturates to [INT32_MIN, INT32_MAX]; the unsigned one
// saturates to UINT32_MAX and wraps a negated value modulo 2^32 ("-1" gives
// 0xFFFFFFFF).
#pragma once
#include <cstdint>

int32_t ToInt32(const char* text, int base);
uint32_t ToUInt32(const char* text, int base);

// Hexadecimal after the first "0x" (or, failing that, "0X") anywhere in the
// text, otherwise decimal. A sign before the "0x" is not seen.
int32_t ParseNumber(const char* text);
uint32_t ParseUnsignedNumber(const char* text);
