/*
 * Holds one constant row per chip code and derives each per-model value from a code and its
 * variant flags through small switch tables. The image size class comes from a single decision,
 * and the image size, both derived addresses and the header base name all follow from it, so they
 * always agree for the same inputs. Name lookup walks its own match order over the rows rather
 * than the row order.
 */
#include "chipcatalogue/ChipTable.h"

#include <array>
#include <cctype>
#include <cstddef>

namespace chipconfig {
namespace {

// Row i holds code i, which lets ModelOf index directly. Codes 9 and 10, 11 and 12, and 13 and 14
// share dialog and identity bytes, and codes 2 and 6 share identity bytes, so the identity alone
// cannot tell those models apart.
constexpr std::array<ChipModel, kChipCodeCount> kModels = {{
    {kChipUnknown, "", ChipFamily::kNone, 0, "", {0x00, 0x00}},
    {kChipTKC7300, "TKC7300", ChipFamily::kTK73xx, 5000, "Tk73xxDlg", {0x73, 0x01}},
    {kChipTK7320, "TK7320", ChipFamily::kTK73xx, 5006, "Tk7310Dlg", {0x73, 0x02}},
    {kChipTK7321, "TK7321", ChipFamily::kTK73xx, 5007, "Tk7311Dlg", {0x73, 0x03}},
    {kChipTK7342, "TK7342", ChipFamily::kTK73xx, 5010, "Tk7312Dlg", {0x73, 0x04}},
    {kChipTK2410, "TK2410", ChipFamily::kTK24xx, 5014, "Tk2410Dlg", {0x24, 0x01}},
    {kChipTK7310, "TK7310", ChipFamily::kTK73xx, 5015, "Tk7310LDlg", {0x73, 0x02}},
    {kChipTK7325, "TK7325", ChipFamily::kTK73xx, 5020, "Tk7325Dlg", {0x73, 0x05}},
    {kChipTK7335, "TK7335", ChipFamily::kTK73xx, 5021, "Tk7335Dlg", {0x73, 0x35}},
    {kChipTK9121, "TK9121", ChipFamily::kTK91xx, 5023, "Tk9111Dlg", {0x91, 0x02}},
    {kChipTK9131, "TK9131", ChipFamily::kTK91xx, 5023, "Tk9111Dlg", {0x91, 0x02}},
    {kChipTK9120, "TK9120", ChipFamily::kTK91xx, 5024, "Tk9110Dlg", {0x91, 0x03}},
    {kChipTK9130, "TK9130", ChipFamily::kTK91xx, 5024, "Tk9110Dlg", {0x91, 0x03}},
    {kChipTK7326, "TK7326", ChipFamily::kTK73xx, 5025, "Tk7326Dlg", {0x73, 0x06}},
    {kChipTK7356, "TK7356", ChipFamily::kTK73xx, 5025, "Tk7326Dlg", {0x73, 0x06}},
    {kChipTK7371, "TK7371", ChipFamily::kTK73xx, 5027, "Tk7371Dlg", {0x73, 0x71}},
}};

// The order names are matched in; the first match wins.
constexpr std::array<int32_t, 15> kMatchOrder = {
    kChipTKC7300, kChipTK7320, kChipTK7310, kChipTK7321, kChipTK7342, kChipTK2410, kChipTK7325, kChipTK7335,
    kChipTK9121,  kChipTK9131, kChipTK9120, kChipTK9130, kChipTK7326, kChipTK7356, kChipTK7371,
};

// The loop stops at the end of the shorter text, and the final test makes them equal only when
// both end together: "tk7320" against "TK7320X" fails there.
bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// The 32 KB models; TK7335 counts as one only while its 16 KB MTP variant flag is off.
bool Is32k(int32_t code, bool mtp16k) {
  switch (code) {
    case kChipTK7321:
    case kChipTK7325:
    case kChipTK9131:
    case kChipTK9130:
    case kChipTK7326:
    case kChipTK7356:
    case kChipTK7371:
      return true;
    case kChipTK7335:
      return !mtp16k;
    default:
      return false;
  }
}

}  // namespace

// Negative or too-large codes fall back to row 0, so the caller always gets a row, with an empty
// name.
const ChipModel& ModelOf(int32_t code) {
  if (code < 0 || code >= kChipCodeCount) return kModels[0];
  return kModels[static_cast<size_t>(code)];
}

// Code 0 is not in the match order, so an empty name matches no row and the function falls through
// to 0.
int32_t CodeOfModelName(const char* name) {
  if (name == nullptr) return kChipUnknown;
  for (int32_t code : kMatchOrder) {
    if (EqualsIgnoringCase(name, kModels[static_cast<size_t>(code)].name)) return code;
  }
  return kChipUnknown;
}

// TK2410 is tested first, so it is 6 KB whatever the flag; TK7335 with mtp16k set gives kImage16k.
ImageSizeClass ImageSizeClassOf(int32_t code, bool mtp16k) {
  if (code == kChipTK2410) return kImage6k;
  return Is32k(code, mtp16k) ? kImage32k : kImage16k;
}

uint32_t ImageSizeOf(int32_t code, bool mtp16k) {
  switch (ImageSizeClassOf(code, mtp16k)) {
    case kImage6k: return 6144;
    case kImage32k: return 0x8000;
    default: return 0x4000;
  }
}

// Example: TK7325 is 32 KB, so the system table sits at 0x8000 - 5 = 0x7FFB and the configuration
// byte at 0x7FFC; for TK2410 they are 6139 and 6140.
uint32_t SysTableAddressOf(int32_t code, bool mtp16k) { return ImageSizeOf(code, mtp16k) - 5; }
uint32_t ConfigByteAddressOf(int32_t code, bool mtp16k) { return ImageSizeOf(code, mtp16k) - 4; }

// The name follows the size class rather than the model, so every 32 KB model shares one base
// name.
const char* HeaderBaseNameOf(int32_t code, bool mtp16k) {
  switch (ImageSizeClassOf(code, mtp16k)) {
    case kImage6k: return "TK2410_Sys";
    case kImage32k: return "TK7321_Sys";
    default: return "TK73xx_Sys";
  }
}

// Only TK7335, TK9121 and TK9131 look at the flag, shortening 0x7F to 0x0F; codes not listed, 0
// included, give 0x7F.
uint8_t ChecksumEndSectorOf(int32_t code, bool verifyPram) {
  switch (code) {
    case kChipTK7321:
    case kChipTK7325:
    case kChipTK7326:
    case kChipTK7356:
    case kChipTK7371:
      return 0xFF;
    case kChipTK9120: return 0x3F;
    case kChipTK9130: return 0x7F;
    case kChipTK2410: return 0x2F;
    case kChipTK7335:
    case kChipTK9121:
    case kChipTK9131:
      return verifyPram ? 0x0F : 0x7F;
    default:
      return 0x7F;
  }
}

bool NeedsEntryCommand(int32_t code) {
  switch (code) {
    case kChipTK7325:
    case kChipTK9121:
    case kChipTK9131:
    case kChipTK9120:
    case kChipTK9130:
    case kChipTK7326:
    case kChipTK7356:
    case kChipTK7371:
      return true;
    default:
      return false;
  }
}

// These are the same three codes that HonoursVerifyPram lists; any other code, unknown ones
// included, gives false.
bool HasMtp16kRegister(int32_t code) {
  return code == kChipTK7335 || code == kChipTK9121 || code == kChipTK9131;
}

bool HonoursVerifyPram(int32_t code) {
  return code == kChipTK7335 || code == kChipTK9121 || code == kChipTK9131;
}

}  // namespace chipconfig
