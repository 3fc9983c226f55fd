/*
 * Checks a Program against a code image. Each function's start and end, then each line record's
 * address, must lie in some programmed range, and the first address that does not is reported.
 */
#include "sdccsymbols/ImageCheck.h"

#include <cstdio>

namespace sdccsymbols {

namespace {

// Both ends are included, and an empty list holds no address.
bool Programmed(uint32_t address, const std::vector<AddressRange>& programmed) {
  for (const AddressRange& range : programmed) {
    if (range.first <= address && address <= range.last) return true;
  }
  return false;
}

std::string Refusal(const std::string& what, uint32_t address) {
  constexpr size_t kHexDigits = 16;
  char hex[kHexDigits];
  // %04X pads to four digits, e.g. 0x01A4.
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(address));
  return what + " is at " + hex +
         ", where the code image holds nothing: the debug file belongs to another build";
}

}  // namespace

std::optional<std::string> CheckAgainstImage(const Program& program, const std::vector<AddressRange>& programmed) {
  for (const Function& function : program.Functions()) {
    // A missing start or end is not checked.
    for (const std::optional<uint16_t>& address : {function.start, function.end}) {
      if (address && !Programmed(*address, programmed)) return Refusal("function " + function.name, *address);
    }
  }
  for (const LineEntry& entry : program.Lines()) {
    if (!Programmed(entry.address, programmed)) {
      return Refusal(entry.file + ":" + std::to_string(entry.line), entry.address);
    }
  }
  return std::nullopt;
}

}  // namespace sdccsymbols
