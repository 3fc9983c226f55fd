#include "MemoryAccess.h"

#include <algorithm>
#include <cstring>

#include "CoreState.h"
#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "Registers.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/debug_output.h"

namespace morvid {
namespace {

constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kSfrBase = 0x80;
constexpr uint32_t kXdataLowEnd = 0x1000;
constexpr uint32_t kXdataHighStart = 0x4000;
constexpr uint32_t kXdataHighEnd = 0x4100;
constexpr uint32_t kCodeEnd = 0x8000;

constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusReadFailed = 2;
constexpr uint16_t kStatusUnknownCode = 3;
constexpr uint16_t kStatusWriteFailed = 5;

uint8_t SpaceOf(uint32_t address) { return static_cast<uint8_t>(address >> 24); }
uint32_t Low8(uint32_t address) { return address & 0xFF; }
uint32_t Low16(uint32_t address) { return address & 0xFFFF; }
uint32_t SpaceAndLow8(uint32_t address) { return (address & 0xFF000000u) | Low8(address); }
uint32_t WithLow16(uint32_t address, uint32_t low) { return (address & 0xFFFF0000u) | (low & 0xFFFF); }

// One ICE transfer of a memory type; 0 or `failure`.
uint32_t Transfer(int32_t memoryType, uint8_t* buffer, uint32_t address, uint32_t count, bool write,
                  uint32_t failure) {
  kvcomm::KVCommInterface& link = IceLink();
  link.SetMemoryType(memoryType);
  return link.AccessMemory(buffer, address, count, write) == 0 ? 0 : failure;
}

uint32_t CachedRead(int32_t memoryType, uint8_t* buffer, uint32_t address, uint32_t count, uint32_t spaceBits) {
  if (Cache().CacheLookup(address, buffer, count)) return 0;
  return Transfer(memoryType, buffer, address, count, false, address | spaceBits);
}

uint32_t ReadDataRam(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryDirectRam, buffer, address, count, 0xF0000000u);
}

uint32_t ReadIdataRam(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryIndirectRam, buffer, address, count, 0xF3000000u);
}

uint32_t ReadXdataBlock(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryXdata, buffer, address, count, 0x01000000u);
}

uint32_t ReadCodeBlock(uint8_t* buffer, uint32_t address, uint32_t count) {
  std::memset(buffer, 0, count);
  return CachedRead(kvcomm::kMemoryCode, buffer, address, count, 0xFF000000u);
}

// Special function registers: one byte per command, highest address first,
// into a scratch area copied out only when every byte was read.
uint32_t ReadSfrBytes(uint8_t* buffer, uint32_t address, uint32_t count) {
  if (Cache().CacheLookup(address, buffer, count)) return 0;
  uint8_t scratch[0x80] = {};
  count = std::min<uint32_t>(count, sizeof scratch);
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t byteAddress = address + i;
    if (Transfer(kvcomm::kMemorySfr, &scratch[i], byteAddress, 1, false, 0) != 0) {
      return byteAddress | 0xF0000000u;
    }
  }
  std::memcpy(buffer, scratch, count);
  return 0;
}

uint32_t WriteDataRam(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryDirectRam, const_cast<uint8_t*>(buffer), address, count, true,
                  address | 0xF0000000u);
}

uint32_t WriteIdataRam(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryIndirectRam, const_cast<uint8_t*>(buffer), address, count, true,
                  address | 0xF3000000u);
}

uint32_t WriteXdataBlock(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryXdata, const_cast<uint8_t*>(buffer), address, count, true,
                  address | 0x01000000u);
}

uint32_t WriteSfrBytes(const uint8_t* buffer, uint32_t address, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    uint8_t value = buffer[i];
    const uint32_t byteAddress = address + i;
    if (Transfer(kvcomm::kMemorySfr, &value, byteAddress, 1, true, 0) != 0) return byteAddress | 0xF0000000u;
  }
  return 0;
}

// Space 0xF0: internal RAM below 0x80, SFRs from 0x80, split where a chunk
// crosses from one into the other.
template <typename RamFn, typename SfrFn, typename Bytes>
uint32_t DirectDataChunk(Bytes buffer, uint32_t address, uint32_t chunk, RamFn ram, SfrFn sfr) {
  const uint32_t base = SpaceAndLow8(address);
  const uint32_t low = Low8(address);
  if (low >= kSfrBase) return sfr(buffer, base, std::min(chunk, 0x100 - low));
  if (low + chunk <= kSfrBase) return ram(buffer, base, chunk);
  const uint32_t ramPart = kSfrBase - low;
  const uint32_t sfrPart = low + chunk <= 0x100 ? low + chunk - kSfrBase : 0x80;
  return ram(buffer, base, ramPart) | sfr(buffer + ramPart, base + ramPart, sfrPart);
}

uint32_t ReadChunk(uint32_t address, uint8_t* buffer, uint32_t chunk) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
      return DirectDataChunk(buffer, address, chunk, ReadDataRam, ReadSfrBytes);
    case MORVID_SPACE_IDATA:
      return ReadIdataRam(buffer, SpaceAndLow8(address), std::min(chunk, 0x100 - Low8(address)));
    case MORVID_SPACE_XDATA:
    case MORVID_SPACE_PDATA: {
      std::memset(buffer, 0, chunk);
      const uint32_t off = Low16(address);
      if (off < kXdataLowEnd) return ReadXdataBlock(buffer, address, std::min(chunk, kXdataLowEnd - off));
      if (off >= kXdataHighStart && off < kXdataHighEnd) {
        return ReadXdataBlock(buffer, address, std::min(chunk, kXdataHighEnd - off));
      }
      if (off < kXdataHighStart && off + chunk > kXdataHighStart) {
        const uint32_t skip = kXdataHighStart - off;
        return ReadXdataBlock(buffer + skip, WithLow16(address, kXdataHighStart), chunk - skip);
      }
      return 0;
    }
    case MORVID_SPACE_CODE: {
      const uint32_t off = Low16(address);
      if (off >= kCodeEnd) {
        std::memset(buffer, 0, chunk);
        return 0;
      }
      return ReadCodeBlock(buffer, address, std::min(chunk, kCodeEnd - off));
    }
    case MORVID_SPACE_NONE:
      return 0;
    default:
      return 1;
  }
}

uint32_t WriteChunk(uint32_t address, const uint8_t* buffer, uint32_t chunk) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
      return DirectDataChunk(buffer, address, chunk, WriteDataRam, WriteSfrBytes);
    case MORVID_SPACE_IDATA:
      return WriteIdataRam(buffer, SpaceAndLow8(address), std::min(chunk, 0x100 - Low8(address)));
    case MORVID_SPACE_XDATA: {
      const uint32_t off = Low16(address);
      if (off < kXdataLowEnd) return WriteXdataBlock(buffer, address, std::min(chunk, kXdataLowEnd - off));
      if (off >= kXdataHighStart && off < kXdataHighEnd) {
        return WriteXdataBlock(buffer, address, std::min(chunk, kXdataHighEnd - off));
      }
      return 0;
    }
    case MORVID_SPACE_NONE:
      return 0;
    default:
      return 1;
  }
}

}  // namespace

uint32_t ReadTarget(uint32_t address, uint8_t* buffer, uint32_t count) {
  uint32_t error = 0;
  while (count != 0) {
    const uint32_t chunk = std::min(count, kChunkBytes);
    count -= chunk;
    error |= ReadChunk(address, buffer, chunk);
    address += chunk;
    buffer += chunk;
  }
  return error;
}

uint32_t WriteTarget(uint32_t address, const uint8_t* buffer, uint32_t count) {
  const uint8_t space = SpaceOf(address);
  if ((space == MORVID_SPACE_DATA || space == MORVID_SPACE_IDATA) && Low8(address) < 0x20) InvalidateRegisters();
  if (space == MORVID_SPACE_CODE) return 0;
  const uint32_t start = address;
  const uint8_t* const first = buffer;
  const uint32_t total = count;
  uint32_t error = 0;
  while (count != 0) {
    const uint32_t chunk = std::min(count, kChunkBytes);
    count -= chunk;
    error |= WriteChunk(address, buffer, chunk);
    address += chunk;
    buffer += chunk;
  }
  if (error == 0) {
    Cache().CacheStore(start, first, total);
  } else {
    Cache().CacheInvalidate(start, total);
    HostPrint("write fail.\n");
  }
  return error;
}

void ReportLostLink(uint32_t status, uint16_t code) {
  Core().terminated.store(true);
  char line[64];
  std::snprintf(line, sizeof line, "EVal:%d,cd:%d ", static_cast<int>(status), static_cast<int>(code));
  platform::DebugOutput(line);
  HostError("Commdev disconnected.");
  // The export's closing NotifyTermination disconnects and posts the end.
}

uint16_t MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count) {
  const bool read = code == 1 || code == 4;
  const bool write = code == 2 || code == 3;
  uint16_t status = kStatusUnknownCode;
  if (read || write) {
    const uint16_t failed = read ? kStatusReadFailed : kStatusWriteFailed;
    // Code 3 forces the code space, whose writes succeed at once untouched.
    const bool transfers = code != 3;
    if (record == nullptr) {
      status = transfers ? failed : kStatusOk;
    } else if (transfers && buffer == nullptr && count != 0) {
      record->error = 1;
      status = failed;
    } else {
      const uint32_t address = code >= 3 ? (record->address & 0x00FFFFFFu) | 0xFF000000u : record->address;
      const uint32_t error = read ? ReadTarget(address, buffer, count) : WriteTarget(address, buffer, count);
      record->error = error;
      status = error != 0 ? failed : kStatusOk;
    }
  }
  if (status != kStatusOk) ReportLostLink(status, code);
  return status;
}

uint16_t MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record) {
  if (record == nullptr) return 0;
  switch (code) {
    case 1: {
      const uint32_t address = record->where.address;
      Cache().SetAttributes(address, address & 0x00FFFFFFu, record->count, attribute != 0 ? attribute : 7);
      record->result = 0;
      break;
    }
    case 2:
      record->where.attribute = Cache().AttributePointer(record->where.address);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace morvid
