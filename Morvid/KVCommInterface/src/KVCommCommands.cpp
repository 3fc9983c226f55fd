// Single ICE commands: device kind, control, run control, breakpoints, status,
// flash checksum, byte access, configuration words, erase, reset, entry.
#include <algorithm>

#include "chipconfig/ChipCatalogue.h"
#include "kvcomm/ByteOrder.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/system.h"

namespace kvcomm {
namespace {

constexpr uint8_t kByteAccessType = 0x13;  // byte 6 of every byte read/write
constexpr uint8_t kByteAccessCount = 0x01;  // byte 8: one byte
constexpr uint8_t kSpaceDirect = 0x01;
constexpr uint8_t kSpaceConfig = 0x04;
constexpr uint8_t kSpaceRegister = 0x13;
constexpr uint16_t kMtp16kRegister = 0x4004;
constexpr uint8_t kMtp16kValue = 0x01;
constexpr int kMaxConfigWords = 4;
constexpr uint32_t kControlSettleMs = 10;

}  // namespace

// Every command goes through here. With no manager it returns kResultNoSuchDevice without sending
// anything. Each result, success or failure, overwrites lastResult_, which CheckLink reads later.
KVResult KVCommInterface::Execute(const IceCdb& cdb, int direction, uint8_t* buffer, uint32_t length,
                                  uint32_t timeoutSeconds) {
  const KVResult result =
      manager_ ? manager_->ExecuteCommand(cdb.data(), direction, buffer, length, timeoutSeconds, kCommandAttempts)
               : kvusb::kResultNoSuchDevice;
  lastResult_.store(result);
  return result;
}

KVResult KVCommInterface::CheckLink() const {
  const KVResult last = lastResult_.load();
  // Only a link-lost result left by the most recent command is reported. Any other failure of that
  // command reads as OK here.
  return IsLinkLost(last) ? last : kvusb::kResultOk;
}

KVResult KVCommInterface::GetUsbDeviceType() {
  const IceCdb cdb = IceCdbBuilder(opcode::kDeviceKind, subop::kDeviceKindQuery).Build();
  uint8_t answer = 0;
  const KVResult result = Execute(cdb, kvusb::kDirectionIn, &answer, sizeof answer, kCommandTimeoutSeconds);
  if (result != kvusb::kResultOk) return result;
  // Any nonzero answer means firmware and zero means boot mode. On failure the early return leaves
  // deviceKind_ holding the kind from an earlier query.
  deviceKind_ = answer != 0 ? kDeviceKindFirmware : kDeviceKindBootMode;
  return result;
}

KVResult KVCommInterface::SendControl(uint8_t code) {
  const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, subop::kControl).Param(code).Build();
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

int KVCommInterface::SendControlAndWait(uint8_t code) {
  // Returns 1 or 0 rather than a KVResult. The settle pause is taken only after a successful send.
  if (SendControl(code) != kvusb::kResultOk) return 0;
  morvid::platform::SleepMs(kControlSettleMs);
  return 1;
}

KVResult KVCommInterface::Halt() { return SendControl(kControlHalt); }

KVResult KVCommInterface::Step() { return SendControl(kControlStep); }

// Starts the target, then polls the run-state status back to back until it reads halted. A failed
// status read ends the wait with that read's result. stopRequested is asked only until one halt
// has gone out, so at most one Halt is sent. That halt's result is not checked, and the loop keeps
// polling for the halted state.
KVResult KVCommInterface::Go(const std::function<bool()>& stopRequested) {
  const KVResult started = SendControl(kControlGo);
  if (started != kvusb::kResultOk) return started;
  bool haltSent = false;
  for (;;) {
    uint16_t status = 0;
    const KVResult result = ReadStatus(status, kStatusRunState);
    if (result != kvusb::kResultOk) return result;
    if ((status & kRunStateMask) == kRunStateHalted) return kvusb::kResultOk;
    // A stop that arrived just before the go started found the target
    // halted; the go itself sends the halt it asked for.
    if (!haltSent && stopRequested && stopRequested()) {
      Halt();
      haltSent = true;
    }
  }
}

KVResult KVCommInterface::SetBreakpoint(uint32_t address, uint8_t slot, uint8_t mode) {
  const IceCdb cdb =
      IceCdbBuilder(opcode::kFirmware, subop::kBreakpoint).Address(address).Param(mode).ParamLow(slot).Build();
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

// Asks the ICE for a checksum over sector 0 up to an end sector chosen from the chip type and the
// verify-pram flag. A match returns OK. A mismatch is accepted only when the flag is set and the
// chip honours it, and then the ICE's value replaces the profile's image checksum. Otherwise the
// result is kResultInvalidArgument.
KVResult KVCommInterface::GetFlashCrc() {
  const uint8_t endSector = chipconfig::ChecksumEndSectorOf(profile_->ChipType(), profile_->VerifyPramFlag());
  const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, subop::kFlashCrc).Param(0).ParamLow(endSector).Build();
  uint8_t answer[2] = {};
  const KVResult result = Execute(cdb, kvusb::kDirectionIn, answer, sizeof answer, kCommandTimeoutSeconds);
  if (result != kvusb::kResultOk) return result;
  const uint16_t flashCrc = LoadLe16(answer);
  if (flashCrc == profile_->ImageChecksum()) return kvusb::kResultOk;
  if (profile_->VerifyPramFlag() && chipconfig::HonoursVerifyPram(profile_->ChipType())) {
    profile_->SetImageChecksum(flashCrc);
    return kvusb::kResultOk;
  }
  return kvusb::kResultInvalidArgument;
}

KVResult KVCommInterface::ReadStatus(uint16_t& value, uint8_t selector) {
  const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, subop::kStatus).Param(selector).Build();
  uint8_t answer[2] = {};
  const KVResult result = Execute(cdb, kvusb::kDirectionIn, answer, sizeof answer, kCommandTimeoutSeconds);
  // On failure `value` is left untouched.
  if (result == kvusb::kResultOk) value = LoadLe16(answer);
  return result;
}

// Every byte command is the same block; only the space (byte 9) and the
// direction differ. An 8-bit address lands in the low byte of the 16-bit
// field, so one layout serves the direct space too.
KVResult KVCommInterface::AccessByte(uint8_t space, uint16_t address, bool write, uint8_t& value) {
  const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, write ? subop::kByteWrite : subop::kByteRead)
                         .Address16(address)
                         .TypeOrCode(kByteAccessType)
                         .ParamLow(kByteAccessCount)
                         .ByteSpace(space)
                         .Build();
  // A write sends the caller's byte. A read starts from 0 and copies back only on success, so a
  // failed read leaves `value` as it was.
  uint8_t data = write ? value : 0;
  const KVResult result = Execute(cdb, write ? kvusb::kDirectionOut : kvusb::kDirectionIn, &data, sizeof data,
                                  kCommandTimeoutSeconds);
  if (result == kvusb::kResultOk && !write) value = data;
  return result;
}

// 16-bit addresses go to the register space and 8-bit ones to the direct space.
KVResult KVCommInterface::ReadTargetByte(uint16_t address, uint8_t& value) {
  return AccessByte(kSpaceRegister, address, false, value);
}

KVResult KVCommInterface::ReadTargetByte8(uint8_t address, uint8_t& value) {
  return AccessByte(kSpaceDirect, address, false, value);
}

KVResult KVCommInterface::WriteTargetByte8(uint8_t address, uint8_t value) {
  return AccessByte(kSpaceDirect, address, true, value);
}

KVResult KVCommInterface::WriteConfigWords(const ConfigWords& block) {
  // The count is taken as signed and at most the four words the block holds,
  // so an unencoded block (count 0) writes nothing. The last word (the lock
  // byte) is programmed with the flash image, not here.
  const int count = std::min<int>(static_cast<int16_t>(block.count), kMaxConfigWords);
  // The loop stops one short of count. A count of 4 writes words 0..2, and a count of 1 or 0
  // writes nothing. A raw count of 0xFFFF becomes -1 through the int16_t cast, so it also writes
  // nothing.
  for (int i = 0; i < count - 1; ++i) {
    // Only the low 8 bits of each value are programmed.
    uint8_t value = static_cast<uint8_t>(block.values[i] & 0xFF);
    const KVResult result = AccessByte(kSpaceConfig, block.addresses[i], true, value);
    if (result != kvusb::kResultOk) return result;
  }
  // This step runs even when no config word was written, and its result becomes the function's
  // result.
  if (chipconfig::HasMtp16kRegister(profile_->ChipType()) && profile_->Mtp16kFlag()) {
    uint8_t value = kMtp16kValue;
    return AccessByte(kSpaceRegister, kMtp16kRegister, true, value);
  }
  return kvusb::kResultOk;
}

KVResult KVCommInterface::EraseFlash() {
  const IceCdb cdb =
      IceCdbBuilder(opcode::kFirmware, subop::kErase).TypeOrCode(static_cast<uint8_t>(transferMode_)).Build();
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

KVResult KVCommInterface::ResetDevice(bool alternate) {
  const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, alternate ? subop::kResetAlternate : subop::kReset).Build();
  return Execute(cdb, kvusb::kDirectionIn, nullptr, 0, kCommandTimeoutSeconds);
}

KVResult KVCommInterface::SendEntryCommand(uint8_t code) {
  // FinishEntry sends this with code 4.
  const IceCdb cdb = IceCdbBuilder(opcode::kBootLoader, subop::kEntryOrJump).TypeOrCode(code).Build();
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

}  // namespace kvcomm
