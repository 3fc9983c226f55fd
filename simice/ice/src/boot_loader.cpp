// Boot-mode commands and the ICE's own storage. All run with the ICE's lock
// held.
//
// The storage keeps 512-byte sectors keyed by block address + index × 512.
// The ICE cannot tell whether a block address counts bytes or sectors (the
// host decides that per transfer), so nothing is assumed: a read-back with
// the same addresses and the same split as the writes returns what was
// written, whatever the unit. Sectors never written read as 0xFF. The number
// of sectors in a transfer is the data phase's size.
#include <algorithm>
#include <cstring>

#include "cdb_layout.h"
#include "ice_answer.h"
#include "simice/simulated_ice.h"

namespace simice {
namespace {

using morvid::platform::ScsiRequest;

constexpr std::uint8_t kUnwritten = 0xFF;

std::uint32_t SectorsOf(const ScsiRequest& request) {
  if (request.dataLength == 0 || request.dataLength % cdb::kSectorSize != 0) return 0;
  return request.dataLength / cdb::kSectorSize;
}

}  // namespace

bool SimulatedIce::BootStorage::Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t sectors) {
  std::uint32_t fresh = 0;
  for (std::uint32_t i = 0; i < sectors; ++i) {
    if (sectors_.find(address + i * cdb::kSectorSize) == sectors_.end()) ++fresh;
  }
  if (sectors_.size() + fresh > kBootStorageMaxSectors) return false;
  for (std::uint32_t i = 0; i < sectors; ++i) {
    std::array<std::uint8_t, cdb::kSectorSize>& sector = sectors_[address + i * cdb::kSectorSize];
    std::memcpy(sector.data(), data + static_cast<std::size_t>(i) * cdb::kSectorSize, cdb::kSectorSize);
  }
  return true;
}

void SimulatedIce::BootStorage::Read(std::uint32_t address, std::uint8_t* out, std::uint32_t sectors) const {
  for (std::uint32_t i = 0; i < sectors; ++i) {
    std::uint8_t* target = out + static_cast<std::size_t>(i) * cdb::kSectorSize;
    const auto found = sectors_.find(address + i * cdb::kSectorSize);
    if (found == sectors_.end()) {
      std::fill_n(target, cdb::kSectorSize, kUnwritten);
    } else {
      std::memcpy(target, found->second.data(), cdb::kSectorSize);
    }
  }
}

SimulatedIce::Answer SimulatedIce::DispatchBoot(const std::uint8_t* bytes, const ScsiRequest& request) {
  const std::uint8_t op = bytes[cdb::kOpcode];
  const std::uint8_t sub = bytes[cdb::kSubOperation];
  if (op == cdb::opcode::kFirmware) {
    switch (sub) {
      case cdb::subop::kSectorWrite:
        return request.dataLength == cdb::kRegisterValueBytes ? BootRegisterWrite(bytes, request)
                                                              : StorageWrite(bytes, request);
      case cdb::subop::kReset:
      case cdb::subop::kResetAlternate:
        return Answer::Good();
      default:
        return Answer::Check(sense::kInvalidOpcode);
    }
  }
  if (op == cdb::opcode::kBootLoader) {
    switch (sub) {
      case cdb::subop::kSectorWrite: return StorageWrite(bytes, request);
      case cdb::subop::kSectorRead: return StorageRead(bytes, request);
      case cdb::subop::kEntryOrJump: return Jump();
      default: return Answer::Check(sense::kInvalidOpcode);
    }
  }
  return Answer::Check(sense::kInvalidOpcode);
}

SimulatedIce::Answer SimulatedIce::StorageWrite(const std::uint8_t* bytes, const ScsiRequest& request) {
  const std::uint32_t sectors = SectorsOf(request);
  if (sectors == 0 || !HasDataOut(request, request.dataLength)) return Answer::Check(sense::kInvalidField);
  if (!bootStorage_.Write(cdb::Load32(bytes + cdb::kAddress), request.data, sectors)) {
    return Answer::Check(sense::kAddressOutOfRange);
  }
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::StorageRead(const std::uint8_t* bytes, const ScsiRequest& request) {
  const std::uint32_t sectors = SectorsOf(request);
  if (sectors == 0 || !HasDataIn(request, request.dataLength)) return Answer::Check(sense::kInvalidField);
  bootStorage_.Read(cdb::Load32(bytes + cdb::kAddress), request.data, sectors);
  return Answer::Good(request.dataLength);
}

SimulatedIce::Answer SimulatedIce::BootRegisterWrite(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (!HasDataOut(request, cdb::kRegisterValueBytes)) return Answer::Check(sense::kInvalidField);
  bootRegisters_[cdb::Load32(bytes + cdb::kAddress)] = cdb::Load32(request.data);
  return Answer::Good();
}

// Starting the firmware needs a firmware: a jump before any storage write is
// out of sequence. The restart itself completes at the next enumeration.
SimulatedIce::Answer SimulatedIce::Jump() {
  if (bootStorage_.Empty()) return Answer::Check(sense::kSequenceError);
  restartPending_ = true;
  return Answer::Good();
}

}  // namespace simice
