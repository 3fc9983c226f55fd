// TargetAddress: the host's 32-bit address, the space (MORVID_SPACE_*) in the
// top byte above the bank and offset bits.
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

// The TargetAddress of `offset` (bank and offset bits) in `space`.
constexpr uint32_t SpaceAddress(uint8_t space, uint32_t offset = 0) {
  return (uint32_t{space} << 24) | (offset & 0x00FFFFFFu);
}

// The space a TargetAddress lies in.
constexpr uint8_t SpaceOf(uint32_t address) { return static_cast<uint8_t>(address >> 24); }

}  // namespace morvid
