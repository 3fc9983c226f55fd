// The configuration words the flash sequence writes: count, the four
// configuration register addresses and the four encoded values (low byte
// meaningful). One process-wide block, all zero until the first encoding;
// the last encoding overwrites it, whichever path ran it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace chipconfig {

constexpr std::size_t kConfigWordCount = 4;
constexpr uint16_t kFirstConfigRegister = 0x401C;  // CfgByte0; the lock byte is 0x401F

struct ConfigWordBlock {
  uint16_t count;
  uint16_t addresses[kConfigWordCount];
  uint16_t values[kConfigWordCount];
};

// A copy of the process-wide block.
ConfigWordBlock CurrentConfigWords();
// Replaces the process-wide block.
void SetConfigWords(const ConfigWordBlock& block);

}  // namespace chipconfig
