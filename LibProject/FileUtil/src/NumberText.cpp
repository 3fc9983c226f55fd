/*
 * Parses a leading integer from C text and saturates it to the target type. ReadMagnitude skips C
 * blanks, reads one optional sign and, in base 16, a "0x" prefix, then adds up digits in 64 bits,
 * capping the total at UINT32_MAX and setting overflow. ToInt32 clamps that magnitude to the int32
 * range. ToUInt32 gives UINT32_MAX on overflow and wraps negatives modulo 2^32. The Parse
 * functions read hexadecimal from just after the first "0x", or the first "0X" if there is none,
 * and ignore the text before it, including any sign.
 */
#include "fileutil/NumberText.h"

#include <cstring>

namespace {

struct Magnitude {
  bool negative = false;
  bool overflow = false;  // beyond UINT32_MAX
  uint32_t value = 0;
};

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is larger than any base up to 36, so the digit loop stops on this character.
  return 99;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

Magnitude ReadMagnitude(const char* text, int base) {
  Magnitude m;
  if (!text) return m;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  if (*p == '+' || *p == '-') {
    m.negative = (*p == '-');
    ++p;
  }
  // The prefix is skipped only when a hex digit follows, so "0x" alone reads as 0 from its '0'.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
  uint64_t value = 0;
  for (; DigitValue(*p) < base; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
    if (value > UINT32_MAX) {
      m.overflow = true;
      value = UINT32_MAX;  // keep consuming digits without growing
    }
  }
  m.value = static_cast<uint32_t>(value);
  return m;
}

const char* HexStart(const char* text) {
  if (!text) return nullptr;
  const char* at = std::strstr(text, "0x");
  if (!at) at = std::strstr(text, "0X");
  return at ? at + 2 : nullptr;
}

}  // namespace

int32_t ToInt32(const char* text, int base) {
  const Magnitude m = ReadMagnitude(text, base);
  if (m.negative) {
    // A negative magnitude may reach 2147483648: "-2147483648" negates in 64 bits to INT32_MIN.
    if (m.overflow || m.value > static_cast<uint32_t>(INT32_MAX) + 1u) return INT32_MIN;
    return static_cast<int32_t>(-static_cast<int64_t>(m.value));
  }
  if (m.overflow || m.value > static_cast<uint32_t>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(m.value);
}

uint32_t ToUInt32(const char* text, int base) {
  const Magnitude m = ReadMagnitude(text, base);
  if (m.overflow) return UINT32_MAX;
  // Negatives wrap: "-1" gives 0u - 1 = 4294967295.
  return m.negative ? static_cast<uint32_t>(0u - m.value) : m.value;
}

int32_t ParseNumber(const char* text) {
  if (const char* hex = HexStart(text)) return ToInt32(hex, 16);
  return ToInt32(text, 10);
}

uint32_t ParseUnsignedNumber(const char* text) {
  if (const char* hex = HexStart(text)) return ToUInt32(hex, 16);
  return ToUInt32(text, 10);
}
