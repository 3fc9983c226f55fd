// What a simulated target chip reports and holds: its identity bytes, the
// TK91xx identity bit in register 0x4004, the byte at register 0x400D and
// the size of its flash (the code memory of the core).
#pragma once
#include <cstdint>
#include <string>

namespace simice {

struct SimChipModel {
  std::int32_t code = 0;       // chip code of the catalogue, 1-15
  std::string name;            // "TK7325"
  std::uint8_t family = 0;     // identity byte at address 0
  std::uint8_t type = 0;       // identity byte at address 1
  std::uint8_t register4004 = 0;
  std::uint8_t register400D = 0;
  std::uint32_t flashSize = 0;  // bytes
};

constexpr std::uint8_t kValidDeviceMark = 0x5A;  // register 0x400D of a good part

// The model of a catalogue chip code; false for 0 and codes outside 1-15.
bool ChipModelFor(std::int32_t code, SimChipModel* model);
// The chip code of a model name ("TK7325", any case), or 0.
std::int32_t ChipCodeOfName(const std::string& name);

}  // namespace simice
