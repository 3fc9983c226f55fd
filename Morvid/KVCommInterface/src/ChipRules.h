// Per-chip rules of the ICE link, by ChipType code.
#pragma once
#include <cstdint>

namespace kvcomm::chip_rules {

// Last 128-byte flash sector the ICE's checksum covers.
uint8_t ChecksumEndSector(int32_t chipType, bool verifyPram);

// Chips that take entry command 4 before the ICE reset that ends the entry.
bool NeedsEntryCommand(int32_t chipType);

// Chips whose configuration write also sets register 0x4004 when Mtp16kFlag is set.
bool HasMtp16kRegister(int32_t chipType);

}  // namespace kvcomm::chip_rules
