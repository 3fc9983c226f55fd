// The register state compared after every step, in the field order of
// morvid-trace.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvid::differential {

struct CpuState {
  std::uint16_t pc = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint8_t psw = 0;
  std::uint8_t sp = 0;
  std::uint16_t dptr = 0;
  std::array<std::uint8_t, 8> r{};

  bool operator==(const CpuState&) const = default;
};

std::string FormatState(const CpuState& state);

}  // namespace morvid::differential
