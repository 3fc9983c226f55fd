// The chip models of the TK range: their codes, names, families, the
// identity bytes a target reports, and every per-model value that follows
// from a code and its two variant flags (16 KB MTP variant, shortened flash
// verify). Constant data only: the driver keeps the selected chip, the
// simulated ICE builds its targets from the same rows.
#pragma once
#include <cstdint>

namespace chipconfig {

enum ChipCode : int32_t {
  kChipUnknown = 0,
  kChipTKC7300 = 1,
  kChipTK7320 = 2,
  kChipTK7321 = 3,
  kChipTK7342 = 4,
  kChipTK2410 = 5,
  kChipTK7310 = 6,
  kChipTK7325 = 7,
  kChipTK7335 = 8,
  kChipTK9121 = 9,
  kChipTK9131 = 10,
  kChipTK9120 = 11,
  kChipTK9130 = 12,
  kChipTK7326 = 13,
  kChipTK7356 = 14,
  kChipTK7371 = 15,
};
constexpr int32_t kChipCodeCount = 16;

enum class ChipFamily { kNone, kTK73xx, kTK91xx, kTK24xx };

// Family and type identity bytes a target of each model reports.
struct ChipIdentity {
  uint8_t family;
  uint8_t type;
};

struct ChipModel {
  int32_t code;
  const char* name;  // "TK7325"; "" for code 0
  ChipFamily family;
  uint16_t dialogId;  // Register Config dialog resource, 0 for none
  const char* dialogClass;
  ChipIdentity identity;  // what the target reports (code 0: none)
};

// The catalogue row of a code (code 0 for anything out of range).
const ChipModel& ModelOf(int32_t code);
// The code whose model name equals `name` ignoring case, or 0.
int32_t CodeOfModelName(const char* name);

// Values derived from a chip code and its variant flags.
enum ImageSizeClass : int32_t { kImage16k = 1, kImage32k = 4, kImage6k = 5 };
ImageSizeClass ImageSizeClassOf(int32_t code, bool mtp16k);
uint32_t ImageSizeOf(int32_t code, bool mtp16k);        // bytes
uint32_t SysTableAddressOf(int32_t code, bool mtp16k);  // image size - 5
uint32_t ConfigByteAddressOf(int32_t code, bool mtp16k);  // image size - 4
const char* HeaderBaseNameOf(int32_t code, bool mtp16k);
uint8_t ChecksumEndSectorOf(int32_t code, bool verifyPram);
// Chips that take entry command 4 before the ICE reset that ends debug-mode entry.
bool NeedsEntryCommand(int32_t code);
// Chips whose configuration write also sets register 0x4004 while Mtp16kFlag is set.
bool HasMtp16kRegister(int32_t code);
// Chips whose flash verify follows VerifyPramFlag: a shorter checksum range,
// and a checksum mismatch accepted while the flag is set. The flag keeps its
// value when another chip is selected, so the chip is asked too.
bool HonoursVerifyPram(int32_t code);

}  // namespace chipconfig
