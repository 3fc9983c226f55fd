// The selected chip (ChipType 0-15, 0 = not recognised) and its two variant
// flags, with the per-chip values for the current selection. Process-wide;
// the values are atomics because the run and download paths read them on
// whichever thread the host calls from. The models themselves are the
// constant rows of chipcatalogue/ChipTable.h.
#pragma once
#include <cstdint>
#include <functional>

#include "chipcatalogue/ChipTable.h"

namespace chipconfig {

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

// The same for the current selection.
ImageSizeClass CurrentImageSizeClass();
uint32_t CurrentImageSize();
uint32_t CurrentConfigByteAddress();
uint8_t CurrentChecksumEndSector();

}  // namespace chipconfig
