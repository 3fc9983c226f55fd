/*
 * Parses argument texts. ParseNumber underlies addresses, byte strings, memory ranges and
 * breakpoint requests, Split cuts the colon forms apart, and the timeout helpers check seconds and
 * convert them to milliseconds.
 */
#include "args/Parsing.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hostlink/MemorySpaces.h"

namespace morvid::cli {
namespace {

constexpr uint32_t kAddressLimit = 0xFFFF;
constexpr uint32_t kMaxLength = 0x10000;
constexpr char kDigits[] = "0123456789abcdef";
constexpr std::string_view kHexPrefix = "0x";
constexpr double kMsPerSecond = 1000;

// The value of a decimal or hexadecimal digit, -1 for any other character.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

bool ParseNumber(const std::string& text, uint32_t* value) {
  // Hex needs at least one digit after the prefix: "0x" alone is read as decimal and fails on 'x',
  // and "0100" is one hundred.
  const bool hex = text.size() > kHexPrefix.size() && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(kHexPrefix.size()) : text;
  const uint64_t base = hex ? 16 : 10;
  if (digits.empty()) return false;
  uint64_t parsed = 0;
  for (char c : digits) {
    const int digit = DigitValue(c);
    // DigitValue also yields values for a to f, so in decimal text the base test is what refuses
    // them.
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return false;
    parsed = parsed * base + static_cast<uint64_t>(digit);
    // The check after every digit, in 64 bits, catches overflow before it can wrap, since
    // UINT32_MAX * 16 + 15 fits; "4294967296" is refused.
    if (parsed > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(parsed);
  return true;
}

bool ParseAddress(const std::string& text, uint16_t* address) {
  uint32_t value = 0;
  if (!ParseNumber(text, &value) || value > kAddressLimit) return false;
  *address = static_cast<uint16_t>(value);
  return true;
}

std::vector<std::string> Split(const std::string& text, char separator, std::size_t maxParts) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // After maxParts - 1 cuts the rest goes to the last part: Split("code:0x10:4:x", ':', 3) gives
  // "code", "0x10" and "4:x". Text without a separator, or empty text, gives one part.
  while (parts.size() + 1 < maxParts) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  // Each pair of digits becomes one byte appended to *bytes, e.g. "0102ff" gives 01 02 ff; a bad
  // pair leaves the bytes before it appended.
  for (std::size_t i = 0; i < text.size(); i += 2) {
    uint32_t value = 0;
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !ParseNumber("0x" + text.substr(i, 2), &value)) {
      return false;
    }
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

std::string HexString(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    // High nibble first, in lower case: 0xAB becomes "ab".
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

bool ParseMemoryRange(const std::string& text, bool needsLength, MemoryRange* range, std::string* error) {
  const std::vector<std::string> parts = Split(text, ':', 3);
  // With needsLength false, "code:0x10:4" yields three parts and is refused; with it true, a
  // fourth field stays inside LEN, and ParseNumber refuses that.
  if (parts.size() != (needsLength ? 3u : 2u)) {
    *error = "expected " + std::string(needsLength ? "SPACE:ADDR:LEN" : "SPACE:ADDR") + ", got '" + text + "'";
    return false;
  }
  if (!host::ParseSpace(parts[0], &range->space)) {
    *error = "unknown memory space '" + parts[0] + "' (code, data, idata, xdata, pdata)";
    return false;
  }
  if (!ParseAddress(parts[1], &range->address)) {
    *error = "bad address '" + parts[1] + "' (0 to 0xffff)";
    return false;
  }
  // Where the range ends is the space's to judge (CheckReach).
  if (needsLength && (!ParseNumber(parts[2], &range->length) || range->length == 0 || range->length > kMaxLength)) {
    *error = "bad length '" + parts[2] + "' (1 to 0x10000)";
    return false;
  }
  return true;
}

std::string TimeoutProblem(const std::string& text) {
  char* end = nullptr;
  // Empty text leaves end null and is refused; text after the number, as in "1.5s", fails the *end
  // test.
  const double seconds = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // Written so that NaN, which compares false, is refused too.
  if (end != nullptr && *end == '\0' && seconds >= kMinTimeoutSeconds && seconds <= kMaxTimeoutSeconds) return "";
  char range[64];
  std::snprintf(range, sizeof range, "%g to %g", kMinTimeoutSeconds, kMaxTimeoutSeconds);
  return "expected seconds from " + std::string(range) + ", got '" + text + "'";
}

// 0.0015 s is 1.5 ms and rounds to 2; the largest bound, 86400 s, is 86,400,000 ms, which fits in
// 32 bits.
uint32_t TimeoutMilliseconds(double seconds) { return static_cast<uint32_t>(std::lround(seconds * kMsPerSecond)); }

// An empty HITS keeps the hits already in *request, and zero is refused. CMD keeps any colons of
// its own: "0x100::print a" gives the command "print a". Fields parsed before a failure stay
// written.
bool ParseBreakRequest(const std::string& text, BreakRequest* request) {
  const std::vector<std::string> parts = Split(text, ':', 3);
  if (!ParseAddress(parts[0], &request->address)) return false;
  if (parts.size() > 1 && !parts[1].empty() && (!ParseNumber(parts[1], &request->hits) || request->hits == 0)) return false;
  if (parts.size() > 2) request->commandLine = parts[2];
  return true;
}

}  // namespace morvid::cli
