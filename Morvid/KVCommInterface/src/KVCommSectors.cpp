// Sector transfers: target memory moved in whole 512-byte sectors, the
// payload count travelling in bytes 7..8, and the read-ahead window a read
// hands back to its caller.
#include <algorithm>
#include <array>
#include <cstring>

#include "kvcomm/KVCommInterface.h"

namespace kvcomm {
namespace {

constexpr uint32_t kWriteSectorsPerTransfer = 8;
constexpr uint32_t kReadSectorsPerTransfer = 4;
constexpr uint32_t kBlockAddressMask = 0xFFFF;
constexpr uint8_t kFill = 0xFF;

uint32_t SectorsFor(uint32_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

bool WriteUsesByteAddresses(int32_t mode) { return mode == 3 || mode == 5; }
bool ReadUsesByteAddresses(int32_t mode) { return mode == 3 || mode == 5 || mode == 6; }

// Sectors per transfer of a read-ahead: a whole window sized by the request.
uint32_t ReadAheadSectors(uint32_t length) {
  if (length < 2048) return 4;
  if (length < 4096) return 8;
  if (length < 8192) return 16;
  return 32;
}

}  // namespace

int KVCommInterface::SetMemoryType(int32_t type) {
  memoryType_ = type;
  return 0;
}

KVResult KVCommInterface::AccessMemory(uint8_t* data, uint32_t address, uint32_t length, bool write,
                                       SectorFetch* fetched) {
  if (write) return WriteSectors(address, data, length);
  FinishEntry();
  return ReadSectors(address, data, length, fetched);
}

KVResult KVCommInterface::WriteSectors(uint32_t address, const uint8_t* data, uint32_t length) {
  if (length == 0) return kvusb::kResultOsFailure;
  std::array<uint8_t, kWriteSectorsPerTransfer * kSectorSize> buffer;
  const uint8_t opcodeByte = transferMode_ == 5 ? opcode::kFirmware : opcode::kBootLoader;
  const bool byteAddresses = WriteUsesByteAddresses(transferMode_);

  uint32_t blockAddress = address & kBlockAddressMask;
  uint32_t sectorsLeft = SectorsFor(length);
  uint32_t done = 0;
  while (sectorsLeft > 0) {
    const uint32_t sectors = std::min(kWriteSectorsPerTransfer, sectorsLeft);
    const uint32_t payload = std::min(sectors * kSectorSize, length - done);
    buffer.fill(kFill);
    std::memcpy(buffer.data(), data + done, payload);
    const IceCdb cdb = IceCdbBuilder(opcodeByte, subop::kSectorWrite)
                           .Address(blockAddress)
                           .TypeOrCode(static_cast<uint8_t>(memoryType_))
                           .PayloadCount(static_cast<uint16_t>(payload))
                           .Build();
    const KVResult result =
        Execute(cdb, kvusb::kDirectionOut, buffer.data(), sectors * kSectorSize, kSectorTimeoutSeconds);
    if (result != kvusb::kResultOk) return result;
    done += payload;
    sectorsLeft -= sectors;
    blockAddress += byteAddresses ? sectors * kSectorSize : sectors;
  }
  return kvusb::kResultOk;
}

bool KVCommInterface::ReadAheadEnabled() const {
  const uint32_t options = profile_->DownloadOptions();
  return (memoryType_ == kMemoryXdata && (options & kOptionCacheXdata) != 0) ||
         (memoryType_ == kMemoryCode && (options & kOptionCacheCode) != 0);
}

KVResult KVCommInterface::ReadSectors(uint32_t address, uint8_t* data, uint32_t length, SectorFetch* fetched) {
  if (length == 0) return kvusb::kResultInvalidArgument;

  uint32_t sectorsPerTransfer = kReadSectorsPerTransfer;
  uint32_t fetchLength = length;
  if (ReadAheadEnabled()) {
    sectorsPerTransfer = ReadAheadSectors(length);
    // The window is fetched whole; a request longer than the largest window
    // is still fetched to its end, so the requested bytes are all received.
    fetchLength = std::max(sectorsPerTransfer * kSectorSize, length);
  }

  // One buffer holds every payload received, each transfer at its offset, so
  // the requested bytes are always its first `length` bytes.
  SectorFetch local;
  SectorFetch& fetch = fetched != nullptr ? *fetched : local;
  fetch.address = address;
  fetch.span = fetchLength;
  fetch.bytes.assign(SectorsFor(fetchLength) * kSectorSize, kFill);

  const bool byteAddresses = ReadUsesByteAddresses(transferMode_);
  uint32_t blockAddress = address & kBlockAddressMask;
  uint32_t done = 0;
  KVResult result = kvusb::kResultOk;
  while (done < fetchLength) {
    const uint32_t left = fetchLength - done;
    const uint32_t sectors = std::min(sectorsPerTransfer, SectorsFor(left));
    const uint32_t payload = std::min(sectorsPerTransfer * kSectorSize, left);
    const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, subop::kSectorRead)
                           .Address(blockAddress)
                           .TypeOrCode(static_cast<uint8_t>(memoryType_))
                           .PayloadCount(static_cast<uint16_t>(payload))
                           .Build();
    result = Execute(cdb, kvusb::kDirectionIn, fetch.bytes.data() + done, sectors * kSectorSize,
                     kSectorTimeoutSeconds);
    if (result != kvusb::kResultOk) break;
    done += payload;
    blockAddress += byteAddresses ? sectors * kSectorSize : sectors;
  }
  // Only what arrived is handed up; a failed transfer's sectors are not.
  fetch.bytes.resize(done);
  if (result != kvusb::kResultOk) return result;
  std::memcpy(data, fetch.bytes.data(), length);
  return kvusb::kResultOk;
}

}  // namespace kvcomm
