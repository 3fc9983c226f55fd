/*
 * Connects to the ICE, checks and erases the target, then programs and verifies its flash,
 * reporting each step through the host. ConnectAndErase runs first: it loads the ICE firmware,
 * confirms that the connected chip is the selected one, and when erasing is enabled it erases the
 * flash and writes the configuration words. ProgramAndVerify follows: it writes each program block
 * the host supplies and then the configuration bytes, compares the ICE's flash checksum, and on
 * every path ends by signalling that the download is done and closing the ICE. Failures are
 * reported with HostError and answered 1.
 */
#include "FlashDownload.h"

#include <algorithm>
#include <cstdio>

#include "DownloadHost.h"
#include "HostLink.h"
#include "IceSession.h"
#include "OptionBlock.h"
#include "ProgramImage.h"
#include "TargetProfile.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/system.h"
#include "morvid_records.h"

namespace morvid {
namespace {

constexpr uint8_t kControlDownloadDone = 7;
constexpr int32_t kFlashTransferMode = 5;
constexpr uint16_t kInvalidMarkerAddress = 0x400D;
constexpr uint8_t kFamilyAddress = 0;
constexpr uint8_t kTypeAddress = 1;
constexpr uint8_t kRunFlagAddress = 3;
constexpr uint8_t kRunFlagValue = 0x10;
constexpr uint8_t kBreakpointModeDownload = 2;
constexpr uint8_t kBreakpointSlotCheck = 1;
constexpr uint8_t kBreakpointSlotVerified = 0;
constexpr uint32_t kCheckSettleMs = 1;
constexpr uint32_t kFlashAddressMask = 0xFFFF;
constexpr std::size_t kConfigByteCount = 4;
// The ICE sums the flash in sectors of this many bytes, from sector 0 to the
// chip's checksum end sector.
constexpr uint32_t kFlashCrcSectorBytes = 128;

// Chips that the ICE resets in its alternative way right after an erase.
bool ResetsAfterErase(int32_t chip) {
  using namespace chipconfig;
  // Only these four chips get ResetDevice(true) after the erase; every other chip goes straight on
  // to the configuration words.
  return chip == kChipTK7320 || chip == kChipTK7342 || chip == kChipTK2410 || chip == kChipTK7310;
}

bool IsInvalidMarker(uint8_t value) { return value == 0x00 || value == 0x55 || value == 0xAA || value == 0xFF; }

void ReportFailureAt(const char* format, uint32_t address) {
  char text[64];
  // Only the low 16 bits are printed, e.g. address 0x12345 prints as "2345".
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(address & kFlashAddressMask));
  HostError(text);
}

bool CheckTarget() {
  kvcomm::KVCommInterface& link = IceLink();
  // The device list is only printed; it decides nothing.
  const int count = link.GetDeviceCount();
  HostPrint("*** Successful: %d\n", count);
  for (int i = 0; i < count; ++i) {
    char line[300];
    std::snprintf(line, sizeof line, "Device [%02d] Find--->SN: %s\n", i, link.GetDeviceSerial(i).c_str());
    HostPrint("*** Successful: %s\n", line);
  }
  uint8_t family = 0;
  // A failed read of the family byte at address 0 or the type byte at address 1 ends the check,
  // and nothing is programmed.
  if (link.ReadTargetByte8(kFamilyAddress, family) != 0) {
    HostPrint("*** No Device\n");
    return false;
  }
  uint8_t type = 0;
  if (link.ReadTargetByte8(kTypeAddress, type) != 0) {
    HostPrint("*** Target not found\n");
    return false;
  }
  const int32_t selected = chipconfig::ChipType();
  // The callback reads target byte 0x4004 and answers whether the read succeeded; IdentifyChip
  // decides whether it needs that byte.
  int32_t code = chipconfig::IdentifyChip(family, type, [&link](uint8_t* value) {
    return link.ReadTargetByte(0x4004, *value) == 0;
  });
  // Family 0x73 with type 2 is taken as the selected chip when that chip is TK7320 or TK7310,
  // whatever IdentifyChip returned.
  if (family == 0x73 && type == 2 && (selected == chipconfig::kChipTK7320 || selected == chipconfig::kChipTK7310)) {
    code = selected;
  }
  // An unrecognised target (or no chip selected) is never programmed: the
  // configuration bytes would be those of another chip.
  if (code != selected || code == chipconfig::kChipUnknown) {
    HostPrint("*** Target match error.\n");
    return false;
  }
  uint8_t marker = 0;  // an unanswered read counts as the blank marker
  link.ReadTargetByte(kInvalidMarkerAddress, marker);
  // A blank-looking marker (0x00, 0x55, 0xAA or 0xFF) only prints a warning; the check still goes
  // on.
  if (IsInvalidMarker(marker)) HostPrint("*** Invalid device\n");
  // A refused breakpoint setting fails the check. The reset happens only after the breakpoint is
  // set and a 1 ms settle.
  if (link.SetBreakpoint(0, kBreakpointSlotCheck, kBreakpointModeDownload) != 0) return false;
  platform::SleepMs(kCheckSettleMs);
  link.ResetDevice(false);
  return true;
}

bool EraseTarget() {
  kvcomm::KVCommInterface& link = IceLink();
  // Transfer mode and memory type are set before each erase and each write, so neither depends on
  // what an earlier command left set.
  link.SetTransferMode(kFlashTransferMode);
  link.SetMemoryType(kvcomm::kMemoryCode);
  return link.EraseFlash() == 0;
}

bool WriteCcfg() {
  const chipconfig::ConfigWordBlock block = chipconfig::CurrentConfigWords();
  kvcomm::ConfigWords words;
  words.count = block.count;
  std::copy(std::begin(block.addresses), std::end(block.addresses), std::begin(words.addresses));
  std::copy(std::begin(block.values), std::end(block.values), std::begin(words.values));
  return IceLink().WriteConfigWords(words) == 0;
}

bool WriteFlashBlock(uint32_t address, const uint8_t* data, uint32_t length) {
  kvcomm::KVCommInterface& link = IceLink();
  link.SetTransferMode(kFlashTransferMode);
  link.SetMemoryType(kvcomm::kMemoryCode);
  // The ICE gets 16-bit addresses, e.g. a start of 0x1F000 is written at 0xF000.
  return link.WriteSectors(address & kFlashAddressMask, data, length) == 0;
}

// The ICE's flash checksum against the image's over the range the ICE sums.
bool VerifyFlash(uint16_t* comparedChecksum) {
  kvcomm::KVCommInterface& link = IceLink();
  // For example, end sector 63 gives 64 * 128 = 8192 bytes summed.
  const uint32_t coveredBytes = (chipconfig::CurrentChecksumEndSector() + 1u) * kFlashCrcSectorBytes;
  // When the image gives no checksum over that range, the profile keeps its earlier value, and
  // that value is what the report prints.
  if (const std::optional<uint16_t> expected = ImageChecksumOver(coveredBytes)) {
    CoreTargetProfile().SetImageChecksum(*expected);
  }
  link.SetMemoryType(kvcomm::kMemoryCode);
  // The comparison itself is made by the ICE. A result of 0 is the only pass, and the checksum
  // read below serves only the report.
  const bool verified = link.GetFlashCrc() == 0;
  *comparedChecksum = CoreTargetProfile().ImageChecksum();
  return verified;
}

// Writes every loaded program block, then the configuration bytes at their
// address. On failure the error is reported and false returned.
bool ProgramFlash(DownloadProgress& progress, uint32_t* total) {
  progress.Start("Loading...");
  const MorvidProgramRecord* record = NextProgramRecord(nullptr);
  // The host's list ends at a null record or at a record of length 0.
  while (record != nullptr && record->length != 0) {
    if (!WriteFlashBlock(record->start, record->bytes, record->length)) {
      ReportFailureAt("Flash Write Failed at %04X", record->start);
      return false;
    }
    *total += record->length;
    // The host's total is the denominator, e.g. 2048 bytes written of 8192 shows 25 percent.
    progress.SetFraction(*total, record->total);
    record = NextProgramRecord(record);
  }
  const chipconfig::ConfigWordBlock block = chipconfig::CurrentConfigWords();
  uint8_t configBytes[kConfigByteCount] = {};
  // Only the low byte of each configuration word is written, and at most four bytes, fewer when
  // the block holds fewer words.
  for (std::size_t i = 0; i < kConfigByteCount; ++i) configBytes[i] = static_cast<uint8_t>(block.values[i] & 0xFF);
  const uint32_t configAddress = chipconfig::CurrentConfigByteAddress();
  const uint32_t configLength = std::min<uint32_t>(block.count, kConfigByteCount);
  if (!WriteFlashBlock(configAddress, configBytes, configLength)) {
    ReportFailureAt("Flash Write Failed at %04X", configAddress);
    return false;
  }
  progress.SetPercent(100);
  HostPrint("Flash Write Done: %d bytes programmed.\n", static_cast<int>(*total));
  progress.End();
  return true;
}

bool VerifyProgram(DownloadProgress& progress, uint32_t total) {
  progress.Start("Verifying...");
  uint16_t checksum = 0;
  if (!VerifyFlash(&checksum)) {
    // The failure is reported at address 0 because a checksum names no failing address.
    ReportFailureAt("Flash Verify Failed at %04X", 0);
    return false;
  }
  kvcomm::KVCommInterface& link = IceLink();
  // After a passing verify, the run flag goes to target address 3 and breakpoint slot 0 is set in
  // download mode; neither result changes the answer.
  link.WriteTargetByte8(kRunFlagAddress, kRunFlagValue);
  link.SetBreakpoint(0, kBreakpointSlotVerified, kBreakpointModeDownload);
  progress.SetPercent(100);
  HostPrint("Flash Verify Done: %d bytes verified OK, CrcVal:0x%04x.\n", static_cast<int>(total),
            static_cast<unsigned>(checksum));
  return true;
}

}  // namespace

uint32_t ConnectAndErase() {
  HostPrint("device is connecting...\n");
  if (IceLink().DownloadFirmware() != 1) {
    HostError("Programming failed. Device in programming socket does not response.");
    return 1;
  }
  if (!CheckTarget()) {
    HostError("Programming failed. This device is not supported");
    return 1;
  }
  // Without the erase option, the connection is left ready and nothing is erased, reset or
  // configured here.
  if ((Options().DownloadOptions() & kOptionErase) == 0) return 0;
  if (!EraseTarget()) {
    HostError("Flash Erase failed.");
    return 1;
  }
  HostPrint("Flash Erase Done.\n");
  if (ResetsAfterErase(chipconfig::ChipType())) IceLink().ResetDevice(true);
  if (!WriteCcfg()) {
    HostError("Write Ccfg Parameters failed.");
    return 1;
  }
  HostPrint("Write Ccfg Parameters Done.\n");
  return 0;
}

uint32_t ProgramAndVerify() {
  kvcomm::KVCommInterface& link = IceLink();
  link.ResetDevice(false);
  const uint32_t options = Options().DownloadOptions();
  DownloadProgress progress;
  uint32_t total = 0;
  bool ok = true;
  // Verify runs after a successful program, or on its own when programming is off.
  if ((options & kOptionProgram) != 0) ok = ProgramFlash(progress, &total);
  if (ok && (options & kOptionVerify) != 0) ok = VerifyProgram(progress, total);
  // End is sent even after a failed step, so the indicator is closed on every path; after a
  // successful program it is sent twice.
  progress.End();
  // The ICE is told the download is over and is closed after success and failure alike, so the
  // next download has to open it again.
  link.SendControlAndWait(kControlDownloadDone);
  CloseIce();
  return ok ? 0 : 1;
}

}  // namespace morvid
