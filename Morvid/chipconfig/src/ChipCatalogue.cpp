/*
 * Keeps the selected chip code and two variant flags in process-wide atomics, sets them from a
 * model name or from family and type bytes, and answers image, config and checksum queries from
 * that state. SelectChip seeds the state, and the Current functions and the 0x06 case of
 * IdentifyChip read it, so their answers follow whichever selection ran last.
 */
#include "chipconfig/ChipCatalogue.h"

#include <atomic>
#include <cstring>

namespace chipconfig {
namespace {

std::atomic<int32_t> g_chipType{kChipUnknown};
std::atomic<bool> g_mtp16k{false};
std::atomic<bool> g_verifyPram{false};

}  // namespace

int32_t ChipType() { return g_chipType.load(); }
bool Mtp16kFlag() { return g_mtp16k.load(); }
bool VerifyPramFlag() { return g_verifyPram.load(); }
// A negative code or one at or past kChipCodeCount is stored as kChipUnknown, so the stored type
// always indexes the catalogue.
void SetChipType(int32_t code) { g_chipType.store(code >= 0 && code < kChipCodeCount ? code : kChipUnknown); }
void SetMtp16kFlag(bool on) { g_mtp16k.store(on); }
void SetVerifyPramFlag(bool on) { g_verifyPram.store(on); }

int SelectChip(const char* primary, const char* secondary) {
  // Returns 0 only for a null pointer or when both texts are empty; an empty primary falls back to
  // secondary.
  if (primary == nullptr || secondary == nullptr) return 0;
  const char* text = primary[0] != '\0' ? primary : secondary;
  if (text[0] == '\0') return 0;
  // A text shorter than the two skipped characters names no model.
  const int32_t code = std::strlen(text) < 2 ? kChipUnknown : CodeOfModelName(text + 2);
  SetChipType(code);
  // TK9121 and TK9131 set both flags, TK9120 and TK9130 set only the 16K flag and keep the verify
  // flag from before, and other codes keep both flags.
  switch (code) {
    case kChipTK9121:
      SetMtp16kFlag(true);
      SetVerifyPramFlag(false);
      break;
    case kChipTK9131:
      SetMtp16kFlag(false);
      SetVerifyPramFlag(false);
      break;
    case kChipTK9120:
      SetMtp16kFlag(true);
      break;
    case kChipTK9130:
      SetMtp16kFlag(false);
      break;
    default:
      break;
  }
  return 1;
}

int32_t IdentifyChip(uint8_t family, uint8_t type, const std::function<bool(uint8_t*)>& readRegister4004) {
  switch (family) {
    case 0x73:
      switch (type) {
        case 0x02: return kChipTK7320;
        case 0x03: return kChipTK7321;
        case 0x04: return kChipTK7342;
        case 0x05: return kChipTK7325;
        case 0x35: return kChipTK7335;
        case 0x71: return kChipTK7371;
        // Type 0x06 stays TK7326 only when TK7326 is already selected; otherwise it reads as
        // TK7356.
        case 0x06: return ChipType() == kChipTK7326 ? kChipTK7326 : kChipTK7356;
        default: return kChipTKC7300;
      }
    case 0x24:
      return type == 0x01 ? kChipTK2410 : kChipUnknown;
    case 0x91: {
      uint8_t value = 2;  // preset: a failed read counts as bit 0 clear
      if (readRegister4004 && !readRegister4004(&value)) value = 2;
      // For type 0x02, bit 0 set gives TK9121 and clear gives TK9131; any other type gives TK9120
      // or TK9130. With no callback the preset 2 stands, so bit 0 is clear.
      const bool bit0 = (value & 0x01) != 0;
      if (type == 0x02) return bit0 ? kChipTK9121 : kChipTK9131;
      return bit0 ? kChipTK9120 : kChipTK9130;
    }
    default:
      return kChipUnknown;
  }
}

// Before any SelectChip these answer for kChipUnknown with both flags false, the initial values.
ImageSizeClass CurrentImageSizeClass() { return ImageSizeClassOf(ChipType(), Mtp16kFlag()); }
uint32_t CurrentImageSize() { return ImageSizeOf(ChipType(), Mtp16kFlag()); }
uint32_t CurrentConfigByteAddress() { return ConfigByteAddressOf(ChipType(), Mtp16kFlag()); }
uint8_t CurrentChecksumEndSector() { return ChecksumEndSectorOf(ChipType(), VerifyPramFlag()); }

}  // namespace chipconfig
