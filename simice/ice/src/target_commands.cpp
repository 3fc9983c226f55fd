// Firmware-mode commands: the target behind the ICE. All run with the ICE's
// lock held.
//
// Data phases (anything else is refused, see ice_answer.h):
//   FD 00 control, FD 01 breakpoint, FD 20 erase, FD FF / FD FE reset,
//   FF FF entry: none; FD 02 checksum, FD 03 status: in, 2 bytes;
//   FD 04 byte read: in, 1 byte; FD 05 byte write: out, 1 byte;
//   FD 28 sector read: in, 1-32 sectors, bytes 7..8 (payload) 1 to the data
//   phase's size; FD 2A sector write: out, 1-8 sectors, bytes 7..8 needing
//   exactly those sectors. The boot loader's FF 28 / FF 2A are not answered.
//
// Erase (FD 20): byte 6 = 5 erases the code flash; no other memory erases.
// Breakpoints (FD 01): mode 1 arms slot byte 8 at the code address of bytes
// 2..5, mode 0 disarms it, mode 2 (the download's flash-mode marker) needs an
// address inside the flash.
//
// Memory windows of the sector transfers (byte 6):
//   1 direct RAM 0x00-0x7F, 2 indirect RAM 0x00-0xFF, 4 SFRs 0x80-0xFF,
//   5 code: reads 0x0000-0xFFFF (beyond the flash the core reads 0xFF),
//     writes only inside the flash, 0x13 external data 0x0000-0xFFFF.
// A transfer reaching outside its window is refused (address out of range)
// and changes nothing. Only the payload count of bytes 7..8 is written; the
// rest of the data phase is padding.
//
// Byte access (FD 04 / FD 05, byte 9 the space):
//   0x01 the identity page: family at 0, type at 1 (read-only), the rest
//        read-write control bytes;
//   0x13 16-bit addresses: the register file at 0x4000-0x40FF (0x4004 the
//        TK91xx identity bit, 0x400D the device mark), external data elsewhere;
//   0x04 the configuration registers 0x401C-0x401F.
#include <algorithm>
#include <string>
#include <vector>

#include "cdb_layout.h"
#include "ice_answer.h"
#include "simice/sim_crc16.h"
#include "simice/simulated_ice.h"

namespace simice {
namespace {

using morvid::core8051::BreakpointSet;
using morvid::core8051::StopReason;
using morvid::platform::ScsiDirection;
using morvid::platform::ScsiRequest;

constexpr std::uint8_t kMemoryDirect = 1;
constexpr std::uint8_t kMemoryIndirect = 2;
constexpr std::uint8_t kMemorySfr = 4;
constexpr std::uint8_t kMemoryCode = 5;
constexpr std::uint8_t kMemoryXdata = 0x13;

constexpr std::uint8_t kControlHalt = 1;
constexpr std::uint8_t kControlGo = 2;
constexpr std::uint8_t kControlStep = 4;
constexpr std::uint8_t kControlFirmwareChecked = 6;
constexpr std::uint8_t kControlDownloadDone = 7;

constexpr std::uint8_t kBreakpointDisarm = 0;
constexpr std::uint8_t kBreakpointArm = 1;
constexpr std::uint8_t kBreakpointFlashMode = 2;

constexpr std::uint32_t kSpaceShift = 24;
constexpr std::uint32_t kSpaceNone = 0x00;
constexpr std::uint32_t kSpaceCode = 0xFF;
constexpr std::uint32_t kOffsetMask = 0xFFFF;

constexpr std::uint8_t kSelectorProgramCounter = 0;
constexpr std::uint8_t kSelectorRunState = 1;
constexpr std::uint16_t kRunStateRunning = 0x08;
constexpr std::uint16_t kRunStateHalted = 0x10;

constexpr std::uint32_t kAddressSpaceEnd = 0x10000;
constexpr std::uint16_t kRegisterFileBase = 0x4000;
constexpr std::uint16_t kRegisterFileEnd = 0x4100;
constexpr std::uint16_t kConfigRegisterFirst = 0x401C;
constexpr std::uint16_t kConfigRegisterLast = 0x401F;
constexpr std::uint8_t kIdentityFamily = 0;
constexpr std::uint8_t kIdentityType = 1;
constexpr std::uint8_t kErasedByte = 0x00;
constexpr std::uint8_t kPadding = 0xFF;

using morvid::core8051::Cpu8051;

std::uint8_t Low8(std::uint32_t address) { return static_cast<std::uint8_t>(address); }
std::uint16_t Low16(std::uint32_t address) { return static_cast<std::uint16_t>(address); }

// What a sector transfer of one memory type (byte 6) reaches: its window and
// the core's accessors for one byte of it. Code writes end at the flash.
struct SectorSpace {
  std::uint8_t memoryType;
  std::uint32_t begin;
  std::uint32_t end;  // exclusive
  std::uint8_t (*read)(const Cpu8051& cpu, std::uint32_t address);
  void (*write)(Cpu8051& cpu, std::uint32_t address, std::uint8_t value);
};

const SectorSpace kSectorSpaces[] = {
    {kMemoryDirect, 0x00, 0x80, [](const Cpu8051& cpu, std::uint32_t at) { return cpu.ReadDirect(Low8(at)); },
     [](Cpu8051& cpu, std::uint32_t at, std::uint8_t value) { cpu.WriteDirect(Low8(at), value); }},
    {kMemoryIndirect, 0x00, 0x100, [](const Cpu8051& cpu, std::uint32_t at) { return cpu.ReadIndirect(Low8(at)); },
     [](Cpu8051& cpu, std::uint32_t at, std::uint8_t value) { cpu.WriteIndirect(Low8(at), value); }},
    {kMemorySfr, 0x80, 0x100, [](const Cpu8051& cpu, std::uint32_t at) { return cpu.ReadSfr(Low8(at)); },
     [](Cpu8051& cpu, std::uint32_t at, std::uint8_t value) { cpu.WriteSfr(Low8(at), value); }},
    {kMemoryCode, 0, kAddressSpaceEnd, [](const Cpu8051& cpu, std::uint32_t at) { return cpu.ReadCode(Low16(at)); },
     [](Cpu8051& cpu, std::uint32_t at, std::uint8_t value) { cpu.WriteCode(Low16(at), value); }},
    {kMemoryXdata, 0, kAddressSpaceEnd, [](const Cpu8051& cpu, std::uint32_t at) { return cpu.ReadXdata(Low16(at)); },
     [](Cpu8051& cpu, std::uint32_t at, std::uint8_t value) { cpu.WriteXdata(Low16(at), value); }},
};

const SectorSpace* SectorSpaceOf(std::uint8_t memoryType) {
  for (const SectorSpace& space : kSectorSpaces) {
    if (space.memoryType == memoryType) return &space;
  }
  return nullptr;
}

void StoreLe16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

SimulatedIce::Answer SimulatedIce::DispatchFirmware(const std::uint8_t* bytes, const ScsiRequest& request) {
  const std::uint8_t op = bytes[cdb::kOpcode];
  const std::uint8_t sub = bytes[cdb::kSubOperation];
  if (op == cdb::opcode::kFirmware) {
    switch (sub) {
      case cdb::subop::kControl: return Control(bytes, request);
      case cdb::subop::kBreakpoint: return Breakpoint(bytes, request);
      case cdb::subop::kFlashCrc: return FlashCrc(bytes, request);
      case cdb::subop::kStatus: return Status(bytes, request);
      case cdb::subop::kByteRead: return ByteAccess(bytes, request, false);
      case cdb::subop::kByteWrite: return ByteAccess(bytes, request, true);
      case cdb::subop::kErase: return Erase(bytes, request);
      case cdb::subop::kSectorRead: return SectorTransfer(bytes, request, false);
      case cdb::subop::kSectorWrite: return SectorTransfer(bytes, request, true);
      case cdb::subop::kReset:
      case cdb::subop::kResetAlternate: return ResetTarget(request);
      default: return Answer::Check(sense::kInvalidOpcode);
    }
  }
  if (op == cdb::opcode::kBootLoader && sub == cdb::subop::kEntryOrJump) return EntryCommand(bytes, request);
  return Answer::Check(sense::kInvalidOpcode);
}

SimulatedIce::Answer SimulatedIce::EntryCommand(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  lastEntryCode_ = bytes[cdb::kTypeOrCode];
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::Control(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  switch (bytes[cdb::kParamHigh]) {
    case kControlHalt:
      if (!neverHalt_) running_ = false;
      return Answer::Good();
    case kControlGo:
      running_ = true;
      return Answer::Good();
    case kControlStep:
      running_ = false;
      cpu_.Step();
      return Answer::Good();
    case kControlFirmwareChecked:
    case kControlDownloadDone:
      return Answer::Good();
    default:
      return Answer::Check(sense::kInvalidField);
  }
}

SimulatedIce::Answer SimulatedIce::Breakpoint(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  if (refuseBreakpoints_) return Answer::Check(breakpointRefusal_);
  const std::uint8_t mode = bytes[cdb::kParamHigh];
  const std::uint8_t slot = bytes[cdb::kParamLow];
  const std::uint32_t address = cdb::Load32(bytes + cdb::kAddress);
  if (slot >= kBreakpointSlots) return Answer::Check(sense::kInvalidField);
  // The host's code address: the space byte 0xFF (or none) above a bank
  // and the 16-bit offset; the bank does not matter to the comparator.
  const std::uint32_t space = address >> kSpaceShift;
  const bool codeAddress = space == kSpaceNone || space == kSpaceCode;
  switch (mode) {
    case kBreakpointArm:
      if (!codeAddress) return Answer::Check(sense::kAddressOutOfRange);
      breakpoints_[slot] = static_cast<std::uint16_t>(address & kOffsetMask);
      return Answer::Good();
    case kBreakpointDisarm:
      breakpoints_[slot].reset();
      return Answer::Good();
    case kBreakpointFlashMode:
      if (!codeAddress || (address & kOffsetMask) >= model_.flashSize) return Answer::Check(sense::kAddressOutOfRange);
      return Answer::Good();
    default:
      return Answer::Check(sense::kInvalidField);
  }
}

BreakpointSet SimulatedIce::ArmedBreakpoints() const {
  BreakpointSet set;
  for (const std::optional<std::uint16_t>& slot : breakpoints_) {
    if (slot) set.add(*slot);
  }
  return set;
}

// One quantum of a go. The core always executes the instruction it stands
// on first, so a go started on a breakpoint moves on; a quantum that ends
// just before an armed address stops there, as a breakpoint hit would.
void SimulatedIce::AdvanceTarget() {
  const BreakpointSet armed = ArmedBreakpoints();
  const morvid::core8051::RunResult result = cpu_.Run(runQuantum_, armed);
  if (result.reason == StopReason::Breakpoint || armed.contains(cpu_.Pc())) running_ = false;
}

SimulatedIce::Answer SimulatedIce::Status(const std::uint8_t* bytes, const ScsiRequest& request) {
  constexpr std::uint32_t kAnswerBytes = 2;
  if (const PhaseCheck bad = DataIn(request, kAnswerBytes)) return Answer::Check(*bad);
  switch (bytes[cdb::kParamHigh]) {
    case kSelectorProgramCounter:
      StoreLe16(request.data, cpu_.Pc());
      return Answer::Good(kAnswerBytes);
    case kSelectorRunState:
      if (running_) AdvanceTarget();
      StoreLe16(request.data, running_ ? kRunStateRunning : kRunStateHalted);
      return Answer::Good(kAnswerBytes);
    default:
      return Answer::Check(sense::kInvalidField);
  }
}

SimulatedIce::Answer SimulatedIce::FlashCrc(const std::uint8_t* bytes, const ScsiRequest& request) {
  constexpr std::uint32_t kAnswerBytes = 2;
  if (const PhaseCheck bad = DataIn(request, kAnswerBytes)) return Answer::Check(*bad);
  const std::uint32_t first = bytes[cdb::kParamHigh];
  const std::uint32_t last = bytes[cdb::kParamLow];
  if (last < first) return Answer::Check(sense::kInvalidField);
  std::vector<std::uint8_t> flash((last - first + 1) * cdb::kFlashCrcSectorSize);
  const std::uint32_t start = first * cdb::kFlashCrcSectorSize;
  for (std::uint32_t i = 0; i < flash.size(); ++i) flash[i] = cpu_.ReadCode(static_cast<std::uint16_t>(start + i));
  StoreLe16(request.data, Crc16(flash.data(), flash.size()));
  return Answer::Good(kAnswerBytes);
}

// The one byte a byte command names, read into or written from `value`.
std::optional<SenseTriple> SimulatedIce::AccessByte(std::uint8_t space, std::uint16_t address, bool write,
                                                    std::uint8_t& value) {
  std::uint8_t* cell = nullptr;
  switch (space) {
    case cdb::kSpaceIdentity:
      if (address >= identityPage_.size()) return sense::kAddressOutOfRange;
      if (write && (address == kIdentityFamily || address == kIdentityType)) return sense::kInvalidField;
      cell = &identityPage_[address];
      break;
    case cdb::kSpaceRegister:
      if (address < kRegisterFileBase || address >= kRegisterFileEnd) {
        if (write) {
          cpu_.WriteXdata(address, value);
        } else {
          value = cpu_.ReadXdata(address);
        }
        return std::nullopt;
      }
      cell = &registers_[address - kRegisterFileBase];
      break;
    case cdb::kSpaceConfig:
      if (address < kConfigRegisterFirst || address > kConfigRegisterLast) return sense::kAddressOutOfRange;
      cell = &registers_[address - kRegisterFileBase];
      break;
    default:
      return sense::kInvalidField;
  }
  if (write) {
    *cell = value;
  } else {
    value = *cell;
  }
  return std::nullopt;
}

SimulatedIce::Answer SimulatedIce::ByteAccess(const std::uint8_t* bytes, const ScsiRequest& request, bool write) {
  const PhaseCheck phase =
      write ? DataOut(request, cdb::kByteAccessCount) : DataIn(request, cdb::kByteAccessCount);
  if (phase) return Answer::Check(*phase);
  if (bytes[cdb::kTypeOrCode] != cdb::kByteAccessType || bytes[cdb::kParamLow] != cdb::kByteAccessCount) {
    return Answer::Check(sense::kInvalidField);
  }
  if (cdb::Load32(bytes + cdb::kAddress) >= kAddressSpaceEnd) return Answer::Check(sense::kAddressOutOfRange);
  std::uint8_t value = write ? request.data[0] : 0;
  if (const auto refused = AccessByte(bytes[cdb::kByteSpace], cdb::Load16(bytes + cdb::kAddress16), write, value)) {
    return Answer::Check(*refused);
  }
  if (write) return Answer::Good();
  request.data[0] = value;
  return Answer::Good(cdb::kByteAccessCount);
}

void SimulatedIce::EraseFlash() {
  const std::vector<std::uint8_t> erased(model_.flashSize, kErasedByte);
  cpu_.LoadCode(0, erased);
}

std::vector<std::uint8_t> SimulatedIce::FlashImage() const {
  std::vector<std::uint8_t> image(model_.flashSize);
  for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = cpu_.ReadCode(static_cast<std::uint16_t>(i));
  return image;
}

std::optional<SenseTriple> SimulatedIce::PersistFlash() {
  if (!store_) return std::nullopt;
  std::string error;
  if (!store_->SaveFlash(FlashImage(), &error)) return sense::kWriteError;
  return std::nullopt;
}

SimulatedIce::Answer SimulatedIce::Erase(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  if (bytes[cdb::kTypeOrCode] != cdb::kEraseCodeFlash) return Answer::Check(sense::kInvalidField);
  running_ = false;
  EraseFlash();
  if (const std::optional<SenseTriple> failed = PersistFlash()) return Answer::Check(*failed);
  return Answer::Good();
}

// Reads fill the payload and pad the rest of the data phase; writes take
// the payload only and, to code, keep the flash in the store.
SimulatedIce::Answer SimulatedIce::SectorTransfer(const std::uint8_t* bytes, const ScsiRequest& request, bool write) {
  const std::uint32_t address = cdb::Load32(bytes + cdb::kAddress);
  const std::uint8_t type = bytes[cdb::kTypeOrCode];
  const std::uint32_t payload = cdb::Load16(bytes + cdb::kCount);
  const PhaseCheck phase = write ? Sectors(request, ScsiDirection::kToDevice, kWriteMaxSectorsPerTransfer)
                                 : Sectors(request, ScsiDirection::kFromDevice, kReadMaxSectorsPerTransfer);
  if (phase) return Answer::Check(*phase);
  // A read may leave sectors of padding; a write names exactly its sectors.
  const bool payloadFits = write ? (payload + cdb::kSectorSize - 1) / cdb::kSectorSize == SectorCount(request)
                                 : payload <= request.dataLength;
  if (payload == 0 || !payloadFits) return Answer::Check(sense::kInvalidField);
  const SectorSpace* space = SectorSpaceOf(type);
  if (!space) return Answer::Check(sense::kInvalidField);
  const std::uint32_t end = write && type == kMemoryCode ? model_.flashSize : space->end;
  if (address < space->begin || address > end || payload > end - address) {
    return Answer::Check(sense::kAddressOutOfRange);
  }
  for (std::uint32_t i = 0; i < payload; ++i) {
    if (write) {
      space->write(cpu_, address + i, request.data[i]);
    } else {
      request.data[i] = space->read(cpu_, address + i);
    }
  }
  if (!write) {
    std::fill(request.data + payload, request.data + request.dataLength, kPadding);
    return Answer::Good(request.dataLength);
  }
  if (type != kMemoryCode) return Answer::Good();
  if (corruptAddress_) {
    const std::uint16_t at = *corruptAddress_;
    cpu_.WriteCode(at, static_cast<std::uint8_t>(~cpu_.ReadCode(at)));
  }
  if (const std::optional<SenseTriple> failed = PersistFlash()) return Answer::Check(*failed);
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::ResetTarget(const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  running_ = false;
  cpu_.Reset();
  return Answer::Good();
}

}  // namespace simice
