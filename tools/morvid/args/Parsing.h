// Command-line argument texts: numbers, addresses, memory ranges,
// hexadecimal byte strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cli {

// A decimal number, or a hexadecimal one after 0x, up to 32 bits. A leading
// zero is decimal ("0100" is one hundred); signs, spaces, other prefixes
// and suffixes are refused.
bool ParseNumber(const std::string& text, uint32_t* value);
// A 16-bit code or data address.
bool ParseAddress(const std::string& text, uint16_t* address);
// Splits at `separator` into at most `maxParts` parts (the last keeps the rest).
std::vector<std::string> Split(const std::string& text, char separator, std::size_t maxParts);
// An even number of hexadecimal digits, e.g. "0102ff".
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* bytes);
std::string HexString(const std::vector<uint8_t>& bytes);

// SPACE:ADDR[:LEN]; `needsLength` says whether LEN must be present (1 to
// 0x10000). Whether the range fits its space is host::CheckReach's to say.
struct MemoryRange {
  uint8_t space = 0;
  uint16_t address = 0;
  uint32_t length = 0;
};
bool ParseMemoryRange(const std::string& text, bool needsLength, MemoryRange* range, std::string* error);

// --timeout SECONDS: from a millisecond to a day. Below a millisecond the
// bound would round to none; the watchdog counts whole milliseconds.
constexpr double kMinTimeoutSeconds = 0.001;
constexpr double kMaxTimeoutSeconds = 86400;
// Empty when `text` is such a number of seconds, else the reason.
std::string TimeoutProblem(const std::string& text);
// An accepted bound in milliseconds, rounded to the nearest.
uint32_t TimeoutMilliseconds(double seconds);

// ADDR[:HITS[:CMD]] of a code breakpoint.
struct BreakRequest {
  uint16_t address = 0;
  uint32_t hits = 1;
  std::string commandLine;
};
bool ParseBreakRequest(const std::string& text, BreakRequest* request);

}  // namespace morvid::cli
