/*
 * Maps a ChipType code to the link's per-chip choices: the last sector the flash checksum covers,
 * whether entry command 4 is sent, and whether the Mtp16k register applies.
 */
#include "ChipRules.h"

namespace kvcomm::chip_rules {

uint8_t ChecksumEndSector(int32_t chipType, bool verifyPram) {
  switch (chipType) {
    case 3: case 7: case 13: case 14: case 15:
      return 0xFF;
    case 5:
      return 0x2F;
    case 11:
      return 0x3F;
    case 8: case 9: case 10:
      // Codes 8 to 10 end at sector 0x0F with verifyPram, else at 0x7F.
      return verifyPram ? 0x0F : 0x7F;
    default:
      return 0x7F;
  }
}

bool NeedsEntryCommand(int32_t chipType) {
  switch (chipType) {
    case 7: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
      return true;
    default:
      return false;
  }
}

bool HasMtp16kRegister(int32_t chipType) { return chipType >= 8 && chipType <= 10; }

}  // namespace kvcomm::chip_rules
