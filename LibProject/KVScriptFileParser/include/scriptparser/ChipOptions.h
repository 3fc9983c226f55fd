// The 20-byte option record of the Register Config dialogs, one byte per key
// of the project file section "KV73xxUIOpt". Only the layout lives here; the
// meaning of the bytes belongs to the chip configuration.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::size_t kChipOptionsSize = 20;

// Byte positions within ChipOptions.
enum ChipOptionByte : std::size_t {
  kOptLockEnable = 0,
  kOptLockFull = 1,
  kOptLockByte = 2,
  kOptLockStartSec = 3,
  kOptLockEndSec = 4,
  kOptLvdEn = 5,
  kOptLvwEn = 6,
  kOptLvrSel = 7,
  kOptLvwSel = 8,
  kOptFckMode = 9,
  kOptEcMode = 10,
  kOptXtGfCfg = 11,
  kOptXtCurCfg = 12,
  kOptSpeed2 = 13,
  kOptMcdEn = 14,
  kOptWdtEn = 15,
  kOptWdtBtEn = 16,
  kOptWdtRstEn = 17,
  kOptVbbEn = 18,
  kOptPreChip = 19,
};

#pragma pack(push, 1)
struct ChipOptions {
  std::uint8_t bytes[kChipOptionsSize];
};
#pragma pack(pop)
static_assert(sizeof(ChipOptions) == kChipOptionsSize, "ChipOptions is a packed 20-byte record");
