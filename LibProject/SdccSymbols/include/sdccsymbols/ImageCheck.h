// Whether a debug file belongs to the code image at hand: every function and
// every line record must point into code the image programs. A debug file of
// another build points into gaps or past the end sooner or later.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdccsymbols/Program.h"

namespace sdccsymbols {

// Programmed code addresses first..last, both included.
struct AddressRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

// Empty when the program fits the image; otherwise a message that names the
// first address outside it.
std::optional<std::string> CheckAgainstImage(const Program& program, const std::vector<AddressRange>& programmed);

}  // namespace sdccsymbols
