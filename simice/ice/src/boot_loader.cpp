// Boot-mode commands: the boot loader of the ICE, its storage and the
// firmware upload. All run with the ICE's lock held.
//
// What the boot loader answers (every block with the signature 47 50 in
// bytes 14..15, a raw block of a boot script included: it must spell the
// signature out itself):
//   F0 01  device kind 0                       in, 1 byte
//   FD 2A  register write: bytes 2..5 the      out, 4 bytes (the value,
//          register, bytes 6..13 zero                most significant first)
//   FD 2A  firmware write: byte 6 = 0x15,      out, sectors × 512, 1-16
//          byte 7 = 0, byte 8 = sectors,
//          bytes 2..5 the byte address, bytes 10..13 the file's sectors
//   FF 2A  storage write: byte 6 = 0x13,       out, sectors × 512, 1-16
//          byte 7 = 0, byte 8 = sectors, bytes 10..13 at least byte 8
//   FF 28  storage read: byte 6 = 0x13,        in, sectors × 512, 1-16
//          byte 7 = 0, byte 8 = sectors
//   FF FF  jump to bytes 2..5 (byte 6 = 0); with an entry code in byte 6
//          it is acknowledged and ignored     none
//   FD FF, FD FE  reset: acknowledged          none
// Anything else, the target commands included, is an invalid opcode.
//
// The storage keeps 512-byte sectors keyed by block address + index × 512.
// The ICE cannot tell whether a storage transfer's block address counts
// bytes or sectors (the host decides that per transfer), so nothing is
// assumed: a read-back with the same addresses and the same split as the
// writes returns what was written, whatever the unit. Sectors never written
// read as 0xFF.
//
// The firmware file lives in the storage from kFirmwareAddress on, in byte
// addresses. All writes of one file carry the same total; each must lie
// inside it (sector-aligned, address / 512 + sectors <= total). A write with
// another total starts a new file once the one in progress is complete, and
// is refused while it is not. The jump to kFirmwareAddress starts the
// firmware when every sector 0..total-1 of the file was written and the file
// is valid (header, version, length filling the last sector, checksum);
// otherwise it is out of sequence, the file in progress is dropped and the
// ICE stays in boot mode.
#include <algorithm>
#include <cstring>

#include "cdb_layout.h"
#include "ice_answer.h"
#include "simice/ice_firmware_format.h"
#include "simice/simulated_ice.h"

namespace simice {
namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiRequest;

constexpr std::uint8_t kUnwritten = 0xFF;

bool ZeroFrom(const std::uint8_t* bytes, std::size_t first, std::size_t end) {
  return std::all_of(bytes + first, bytes + end, [](std::uint8_t b) { return b == 0; });
}

// Bytes 7..8 of a boot transfer: 0, then the sectors of the data phase.
bool SectorCountMatches(const std::uint8_t* bytes, const ScsiRequest& request) {
  return bytes[cdb::kParamHigh] == 0 && bytes[cdb::kParamLow] == SectorCount(request);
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
                                                              : FirmwareWrite(bytes, request);
      case cdb::subop::kReset:
      case cdb::subop::kResetAlternate:
        return BootReset(request);
      default:
        return Answer::Check(sense::kInvalidOpcode);
    }
  }
  if (op == cdb::opcode::kBootLoader) {
    switch (sub) {
      case cdb::subop::kSectorWrite: return StorageWrite(bytes, request);
      case cdb::subop::kSectorRead: return StorageRead(bytes, request);
      case cdb::subop::kEntryOrJump: return Jump(bytes, request);
      default: return Answer::Check(sense::kInvalidOpcode);
    }
  }
  return Answer::Check(sense::kInvalidOpcode);
}

SimulatedIce::Answer SimulatedIce::BootRegisterWrite(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = DataOut(request, cdb::kRegisterValueBytes)) return Answer::Check(*bad);
  if (!ZeroFrom(bytes, cdb::kTypeOrCode, cdb::kSignature)) return Answer::Check(sense::kInvalidField);
  bootRegisters_[cdb::Load32(bytes + cdb::kAddress)] = cdb::Load32(request.data);
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::FirmwareWrite(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = Sectors(request, ScsiDirection::kToDevice, kBootMaxSectorsPerTransfer)) {
    return Answer::Check(*bad);
  }
  const std::uint32_t sectors = SectorCount(request);
  const std::uint32_t total = cdb::Load32(bytes + cdb::kTotalSectors);
  const std::uint32_t address = cdb::Load32(bytes + cdb::kAddress);
  if (bytes[cdb::kTypeOrCode] != cdb::kCodeIceFirmware || !SectorCountMatches(bytes, request) || total == 0 ||
      total > kBootStorageMaxSectors) {
    return Answer::Check(sense::kInvalidField);
  }
  const bool sameFile = upload_.totalSectors == total;
  if (upload_.totalSectors != 0 && !sameFile && !upload_.Complete()) return Answer::Check(sense::kInvalidField);
  // An address below the firmware's wraps to a huge offset and is refused.
  const std::uint32_t offset = address - firmware::kFirmwareAddress;
  if (offset % cdb::kSectorSize != 0) return Answer::Check(sense::kAddressOutOfRange);
  const std::uint32_t first = offset / cdb::kSectorSize;
  if (first >= total || sectors > total - first) return Answer::Check(sense::kAddressOutOfRange);
  if (!bootStorage_.Write(address, request.data, sectors)) return Answer::Check(sense::kAddressOutOfRange);
  if (!sameFile) upload_ = FirmwareUpload{total, {}};
  for (std::uint32_t i = 0; i < sectors; ++i) upload_.received.insert(first + i);
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::StorageWrite(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = Sectors(request, ScsiDirection::kToDevice, kBootMaxSectorsPerTransfer)) {
    return Answer::Check(*bad);
  }
  if (bytes[cdb::kTypeOrCode] != cdb::kCodeIceStorage || !SectorCountMatches(bytes, request) ||
      cdb::Load32(bytes + cdb::kTotalSectors) < SectorCount(request)) {
    return Answer::Check(sense::kInvalidField);
  }
  if (!bootStorage_.Write(cdb::Load32(bytes + cdb::kAddress), request.data, SectorCount(request))) {
    return Answer::Check(sense::kAddressOutOfRange);
  }
  return Answer::Good();
}

SimulatedIce::Answer SimulatedIce::StorageRead(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = Sectors(request, ScsiDirection::kFromDevice, kBootMaxSectorsPerTransfer)) {
    return Answer::Check(*bad);
  }
  if (bytes[cdb::kTypeOrCode] != cdb::kCodeIceStorage || !SectorCountMatches(bytes, request)) {
    return Answer::Check(sense::kInvalidField);
  }
  bootStorage_.Read(cdb::Load32(bytes + cdb::kAddress), request.data, SectorCount(request));
  return Answer::Good(request.dataLength);
}

SimulatedIce::Answer SimulatedIce::BootReset(const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  return Answer::Good();
}

// The uploaded file, when it is complete and valid: the sense of a jump to it
// otherwise.
std::optional<SenseTriple> SimulatedIce::CheckUploadedFirmware(std::vector<std::uint8_t>* image) const {
  if (!upload_.Complete()) return sense::kSequenceError;
  std::vector<std::uint8_t> sectors(static_cast<std::size_t>(upload_.totalSectors) * cdb::kSectorSize);
  bootStorage_.Read(firmware::kFirmwareAddress, sectors.data(), upload_.totalSectors);
  std::size_t fileSize = 0;
  if (firmware::CheckFirmware(sectors.data(), sectors.size(), &fileSize) != firmware::Verdict::kValid) {
    return sense::kSequenceError;
  }
  // The file's own length must need exactly the sectors written.
  if ((fileSize + cdb::kSectorSize - 1) / cdb::kSectorSize != upload_.totalSectors) return sense::kSequenceError;
  image->assign(sectors.begin(), sectors.begin() + static_cast<std::ptrdiff_t>(fileSize));
  return std::nullopt;
}

// The restart into the firmware completes at the next enumeration.
SimulatedIce::Answer SimulatedIce::Jump(const std::uint8_t* bytes, const ScsiRequest& request) {
  if (const PhaseCheck bad = NoData(request)) return Answer::Check(*bad);
  if (bytes[cdb::kTypeOrCode] != 0) {
    lastEntryCode_ = bytes[cdb::kTypeOrCode];
    return Answer::Good();
  }
  std::vector<std::uint8_t> image;
  if (const std::optional<SenseTriple> refused = CheckUploadedFirmware(&image)) {
    upload_ = FirmwareUpload{};
    return Answer::Check(*refused);
  }
  if (cdb::Load32(bytes + cdb::kAddress) != firmware::kFirmwareAddress) return Answer::Check(sense::kAddressOutOfRange);
  if (store_) {
    std::string error;
    if (!store_->SaveFirmware(image, &error)) return Answer::Check(sense::kWriteError);
  }
  installedFirmware_ = std::move(image);
  upload_ = FirmwareUpload{};
  restartPending_ = true;
  return Answer::Good();
}

}  // namespace simice
