// The chip model catalogue: the selected chip (ChipType 0-15, 0 = not
// recognised), its two variant flags, and every per-chip value derived from
// them. Process-wide; the values are atomics because the run and download
// paths read them on whichever thread the host calls from.
#pragma once
#include <cstdint>
#include <functional>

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

// Selection state.
int32_t ChipType();
bool Mtp16kFlag();
bool VerifyPramFlag();
void SetChipType(int32_t code);
void SetMtp16kFlag(bool on);
void SetVerifyPramFlag(bool on);

// Picks the primary text when not empty, else the secondary; skips its first
// two characters and matches the rest against the model names. 0 when a
// pointer is null or both texts are empty (nothing changes), else 1.
int SelectChip(const char* primary, const char* secondary);

// The chip code of a target's identity bytes. `readRegister4004` reads the
// target byte at 0x4004 (TK91xx family only); it returns false on failure.
int32_t IdentifyChip(uint8_t family, uint8_t type, const std::function<bool(uint8_t*)>& readRegister4004);

// Values derived from ChipType and the flags.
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

// The same for the current selection.
ImageSizeClass CurrentImageSizeClass();
uint32_t CurrentImageSize();
uint32_t CurrentConfigByteAddress();
uint8_t CurrentChecksumEndSector();

}  // namespace chipconfig
