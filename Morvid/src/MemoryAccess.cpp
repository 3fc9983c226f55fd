#include "MemoryAccess.h"

#include <algorithm>
#include <cstring>

#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "Registers.h"
#include "kvcomm/KVCommInterface.h"

namespace morvid {
namespace {

constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kSfrBase = 0x80;
constexpr uint32_t kSpaceEnd8 = 0x100;  // end of the 8-bit spaces
constexpr uint32_t kRegisterBanksEnd = 0x20;
constexpr uint32_t kSfrScratchBytes = 0x80;
constexpr uint32_t kXdataLowEnd = 0x1000;
constexpr uint32_t kXdataHighStart = 0x4000;
constexpr uint32_t kXdataHighEnd = 0x4100;
constexpr uint32_t kCodeEnd = 0x8000;
// The error value of a request the driver refuses by itself.
constexpr uint32_t kRefusedError = 1;

constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusReadFailed = 2;
constexpr uint16_t kStatusUnknownCode = 3;
constexpr uint16_t kStatusWriteFailed = 5;

// The attribute AG_MemAtt code 1 applies when the host passes 0.
constexpr uint16_t kDefaultAttribute = 7;

// AG_MemAcc codes.
enum : uint16_t { kCodeRead = 1, kCodeWrite = 2, kCodeWriteCode = 3, kCodeReadCode = 4 };

uint32_t Low8(uint32_t address) { return address & 0xFF; }
uint32_t Low16(uint32_t address) { return address & 0xFFFF; }
uint32_t SpaceAndLow8(uint32_t address) { return SpaceAddress(SpaceOf(address), Low8(address)); }
uint32_t WithLow16(uint32_t address, uint32_t low) { return (address & 0xFFFF0000u) | (low & 0xFFFF); }

// What the transfers of one request came to: the error value the host is
// given (failing addresses ORed with their space, or 1) and the ICE result
// behind it, a link-level one kept over a refusal.
struct Outcome {
  uint32_t error = 0;
  kvusb::KVResult result = kvusb::kResultOk;

  Outcome& operator|=(const Outcome& other) {
    error |= other.error;
    if (other.result != kvusb::kResultOk && !kvcomm::IsLinkLost(result)) result = other.result;
    return *this;
  }
};

Outcome Refused() { return Outcome{kRefusedError, kvusb::kResultOk}; }

// One ICE transfer of a memory type; on failure the error value is `address`
// ORed with its space. `fetched`, for reads, receives what arrived.
Outcome Transfer(int32_t memoryType, uint8_t* buffer, uint32_t address, uint32_t count, bool write,
                 uint8_t space, kvcomm::SectorFetch* fetched = nullptr) {
  kvcomm::KVCommInterface& link = IceLink();
  link.SetMemoryType(memoryType);
  const kvusb::KVResult result = link.AccessMemory(buffer, address, count, write, fetched);
  if (result == kvusb::kResultOk) return {};
  return Outcome{address | SpaceAddress(space), result};
}

// Served from the cache when it holds every byte; otherwise read from the
// ICE, and whatever the read fetched (read-ahead included) kept in the cache.
Outcome CachedRead(int32_t memoryType, uint8_t* buffer, uint32_t address, uint32_t count, uint8_t space) {
  MemoryCache& cache = Cache();
  if (cache.CacheLookup(address, buffer, count)) return {};
  kvcomm::SectorFetch fetched;
  const Outcome outcome = Transfer(memoryType, buffer, address, count, false, space, &fetched);
  cache.KeepFetched(fetched);
  return outcome;
}

Outcome ReadDataRam(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryDirectRam, buffer, address, count, MORVID_SPACE_DATA);
}

Outcome ReadIdataRam(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryIndirectRam, buffer, address, count, MORVID_SPACE_IDATA);
}

Outcome ReadXdataBlock(uint8_t* buffer, uint32_t address, uint32_t count) {
  return CachedRead(kvcomm::kMemoryXdata, buffer, address, count, MORVID_SPACE_XDATA);
}

Outcome ReadCodeBlock(uint8_t* buffer, uint32_t address, uint32_t count) {
  std::memset(buffer, 0, count);
  return CachedRead(kvcomm::kMemoryCode, buffer, address, count, MORVID_SPACE_CODE);
}

// Special function registers go one byte per command, highest address
// first, and stop at the first failure.
Outcome TransferSfrBytes(uint8_t* bytes, uint32_t address, uint32_t count, bool write) {
  for (uint32_t i = count; i-- > 0;) {
    const Outcome outcome = Transfer(kvcomm::kMemorySfr, &bytes[i], address + i, 1, write, MORVID_SPACE_DATA);
    if (outcome.error != 0) return outcome;
  }
  return {};
}

// Reads land in a scratch area copied out only when every byte was read.
// SFRs are never kept in the cache.
Outcome ReadSfrBytes(uint8_t* buffer, uint32_t address, uint32_t count) {
  if (Cache().CacheLookup(address, buffer, count)) return {};
  uint8_t scratch[kSfrScratchBytes] = {};
  count = std::min<uint32_t>(count, sizeof scratch);
  const Outcome outcome = TransferSfrBytes(scratch, address, count, false);
  if (outcome.error == 0) std::memcpy(buffer, scratch, count);
  return outcome;
}

Outcome WriteDataRam(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryDirectRam, const_cast<uint8_t*>(buffer), address, count, true, MORVID_SPACE_DATA);
}

Outcome WriteIdataRam(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryIndirectRam, const_cast<uint8_t*>(buffer), address, count, true,
                  MORVID_SPACE_IDATA);
}

Outcome WriteXdataBlock(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return Transfer(kvcomm::kMemoryXdata, const_cast<uint8_t*>(buffer), address, count, true, MORVID_SPACE_XDATA);
}

Outcome WriteSfrBytes(const uint8_t* buffer, uint32_t address, uint32_t count) {
  return TransferSfrBytes(const_cast<uint8_t*>(buffer), address, count, true);
}

// Space 0xF0: internal RAM below 0x80, SFRs from 0x80, split where a chunk
// crosses from one into the other. The RAM part always goes first.
template <typename RamFn, typename SfrFn, typename Bytes>
Outcome DirectDataChunk(Bytes buffer, uint32_t address, uint32_t chunk, RamFn ram, SfrFn sfr) {
  const uint32_t base = SpaceAndLow8(address);
  const uint32_t low = Low8(address);
  if (low >= kSfrBase) return sfr(buffer, base, std::min(chunk, kSpaceEnd8 - low));
  if (low + chunk <= kSfrBase) return ram(buffer, base, chunk);
  const uint32_t ramPart = kSfrBase - low;
  const uint32_t sfrPart = std::min(low + chunk, kSpaceEnd8) - kSfrBase;
  Outcome outcome = ram(buffer, base, ramPart);
  outcome |= sfr(buffer + ramPart, base + ramPart, sfrPart);
  return outcome;
}

Outcome ReadChunk(uint32_t address, uint8_t* buffer, uint32_t chunk) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
      return DirectDataChunk(buffer, address, chunk, ReadDataRam, ReadSfrBytes);
    case MORVID_SPACE_IDATA:
      return ReadIdataRam(buffer, SpaceAndLow8(address), std::min(chunk, kSpaceEnd8 - Low8(address)));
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
      return {};
    }
    case MORVID_SPACE_CODE: {
      const uint32_t off = Low16(address);
      if (off >= kCodeEnd) {
        std::memset(buffer, 0, chunk);
        return {};
      }
      return ReadCodeBlock(buffer, address, std::min(chunk, kCodeEnd - off));
    }
    case MORVID_SPACE_NONE:
      return {};
    default:
      return Refused();
  }
}

Outcome WriteChunk(uint32_t address, const uint8_t* buffer, uint32_t chunk) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
      return DirectDataChunk(buffer, address, chunk, WriteDataRam, WriteSfrBytes);
    case MORVID_SPACE_IDATA:
      return WriteIdataRam(buffer, SpaceAndLow8(address), std::min(chunk, kSpaceEnd8 - Low8(address)));
    case MORVID_SPACE_XDATA: {
      const uint32_t off = Low16(address);
      if (off < kXdataLowEnd) return WriteXdataBlock(buffer, address, std::min(chunk, kXdataLowEnd - off));
      if (off >= kXdataHighStart && off < kXdataHighEnd) {
        return WriteXdataBlock(buffer, address, std::min(chunk, kXdataHighEnd - off));
      }
      return {};
    }
    case MORVID_SPACE_NONE:
      return {};
    default:
      return Refused();
  }
}

// A request goes to the ICE in chunks of at most kChunkBytes, each split
// further by its space's rules; every chunk is tried and the outcomes join.
template <typename Bytes, typename ChunkFn>
Outcome InChunks(uint32_t address, Bytes buffer, uint32_t count, ChunkFn transferChunk) {
  Outcome outcome;
  while (count != 0) {
    const uint32_t chunk = std::min(count, kChunkBytes);
    count -= chunk;
    outcome |= transferChunk(address, buffer, chunk);
    address += chunk;
    buffer += chunk;
  }
  return outcome;
}

Outcome ReadTarget(uint32_t address, uint8_t* buffer, uint32_t count) {
  return InChunks(address, buffer, count, ReadChunk);
}

Outcome WriteTarget(uint32_t address, const uint8_t* buffer, uint32_t count) {
  const uint8_t space = SpaceOf(address);
  if ((space == MORVID_SPACE_DATA || space == MORVID_SPACE_IDATA) && Low8(address) < kRegisterBanksEnd) {
    InvalidateRegisters();
  }
  if (space == MORVID_SPACE_CODE) return {};
  const Outcome outcome = InChunks(address, buffer, count, WriteChunk);
  if (outcome.error == 0) {
    Cache().CacheStore(address, buffer, count);
  } else {
    Cache().CacheInvalidate(address, count);
    HostPrint("write fail.\n");
  }
  return outcome;
}

}  // namespace

uint16_t MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count) {
  const bool read = code == kCodeRead || code == kCodeReadCode;
  const bool write = code == kCodeWrite || code == kCodeWriteCode;
  if (!read && !write) return kStatusUnknownCode;

  const uint16_t failed = read ? kStatusReadFailed : kStatusWriteFailed;
  // The code-space codes force the code space, whose writes succeed at once untouched.
  const bool transfers = code != kCodeWriteCode;
  if (record == nullptr) return transfers ? failed : kStatusOk;
  if (transfers && buffer == nullptr && count != 0) {
    record->error = kRefusedError;
    return failed;
  }
  const uint32_t address =
      code == kCodeWriteCode || code == kCodeReadCode ? SpaceAddress(MORVID_SPACE_CODE, record->address) : record->address;
  const Outcome outcome = read ? ReadTarget(address, buffer, count) : WriteTarget(address, buffer, count);
  record->error = outcome.error;
  const uint16_t status = outcome.error != 0 ? failed : kStatusOk;
  if (kvcomm::IsLinkLost(outcome.result)) ReportLostLink(status, code);
  return status;
}

uint16_t MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record) {
  if (record == nullptr) return 0;
  switch (code) {
    case 1: {
      // The index is the address's bank and offset bits.
      const uint32_t address = record->where.address;
      const uint32_t index = SpaceAddress(MORVID_SPACE_NONE, address);
      Cache().SetAttributes(address, index, record->count, attribute != 0 ? attribute : kDefaultAttribute);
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
