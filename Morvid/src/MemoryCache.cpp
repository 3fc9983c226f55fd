#include "MemoryCache.h"

#include <new>

#include "OptionBlock.h"
#include "morvid_records.h"

namespace morvid {
namespace {

uint8_t SpaceOf(uint32_t address) { return static_cast<uint8_t>(address >> 24); }
uint32_t BankOf(uint32_t address) { return (address >> 16) & 0xFF; }
uint32_t OffsetOf(uint32_t address) { return address & 0xFFFF; }

// The address `step` bytes further, within the same space and bank.
uint32_t Advance(uint32_t address, uint32_t step) {
  return (address & 0xFFFF0000u) | ((address + step) & 0xFFFF);
}

// How many of `count` bytes from `address` exist in the space: the 8-bit
// spaces end at offset 0xFF (a range never wraps back to 0x00).
uint32_t BytesInSpace(uint32_t address, uint32_t count) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
    case MORVID_SPACE_IDATA:
    case MORVID_SPACE_PDATA: {
      const uint32_t room = 0x100 - (address & 0xFF);
      return count < room ? count : room;
    }
    default:
      return count;
  }
}

}  // namespace

uint32_t MemoryCache::SegmentIndex(uint32_t address) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_XDATA:
    case MORVID_SPACE_PDATA:
      return 256 + BankOf(address);
    case MORVID_SPACE_DATA:
      return (address & 0xFF) >= 0x80 ? 512 : 513;
    case MORVID_SPACE_IDATA:
      return 513;
    default:
      return BankOf(address);
  }
}

uint32_t MemoryCache::EntryIndex(uint32_t address) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
    case MORVID_SPACE_IDATA:
    case MORVID_SPACE_PDATA:
      return address & 0xFF;
    default:
      return OffsetOf(address);
  }
}

MemoryCache::Segment* MemoryCache::SegmentOf(uint32_t address) {
  Segment& segment = segments_[SegmentIndex(address)];
  return segment.data && segment.attributes ? &segment : nullptr;
}

void MemoryCache::SetAttributes(uint32_t address, uint32_t index, uint32_t count, uint16_t value) {
  Segment& segment = segments_[SegmentIndex(address)];
  if (!segment.data) {
    segment.data.reset(new (std::nothrow) uint8_t[kCacheSegmentEntries]());
    segment.attributes.reset(new (std::nothrow) uint16_t[kCacheSegmentEntries]());
    if (!segment.data || !segment.attributes) {
      segment.data.reset();
      segment.attributes.reset();
      return;
    }
  }
  if (index >= kCacheSegmentEntries) return;
  const uint32_t end = count > kCacheSegmentEntries - index ? kCacheSegmentEntries : index + count;
  for (uint32_t i = index; i < end; ++i) {
    segment.attributes[i] = static_cast<uint16_t>((segment.attributes[i] & kAttributeKeptBySet) | value);
  }
}

uint16_t* MemoryCache::AttributePointer(uint32_t address) {
  if (OffsetOf(address) >= 0x8000) return nullptr;
  Segment& segment = segments_[SegmentIndex(address)];
  if (!segment.attributes) return nullptr;
  return &segment.attributes[OffsetOf(address)];
}

void MemoryCache::Free() {
  for (Segment& segment : segments_) {
    segment.data.reset();
    segment.attributes.reset();
  }
}

void MemoryCache::CacheStore(uint32_t address, const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return;
  const uint8_t space = SpaceOf(address);
  if (space == MORVID_SPACE_PDATA) return;
  if (space == MORVID_SPACE_CODE) {
    if (address >= 0xFF008000u) return;
    const uint32_t room = 0xFF008000u - address;
    if (count > room) count = room;
  }
  count = BytesInSpace(address, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = Advance(address, i);
    Segment* segment = SegmentOf(at);  // direct data changes segment at 0x80
    const uint32_t entry = EntryIndex(at);
    if (segment == nullptr || entry >= kCacheSegmentEntries) continue;
    segment->data[entry] = bytes[i];
    segment->attributes[entry] |= kAttributeValid;
  }
}

void MemoryCache::CacheInvalidate(uint32_t address, uint32_t count) {
  count = BytesInSpace(address, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = Advance(address, i);
    Segment* segment = SegmentOf(at);
    const uint32_t entry = EntryIndex(at);
    if (segment == nullptr || entry >= kCacheSegmentEntries) continue;
    segment->attributes[entry] &= static_cast<uint16_t>(~kAttributeValid);
  }
}

bool MemoryCache::CacheLookup(uint32_t address, uint8_t* out, uint32_t count) {
  if (out == nullptr) return false;
  const uint32_t options = Options().DownloadOptions();
  switch (SpaceOf(address)) {
    case MORVID_SPACE_XDATA:
      if ((options & kOptionCacheXdata) == 0) return false;
      break;
    case MORVID_SPACE_IDATA:
      if ((options & kOptionCacheData) == 0) return false;
      break;
    case MORVID_SPACE_CODE:
      if ((options & kOptionCacheCode) == 0) return false;
      break;
    case MORVID_SPACE_DATA:
      if ((address & 0xFF) >= 0x80) return false;  // SFRs are always read live
      break;
    case MORVID_SPACE_PDATA:
      return false;
    default:
      break;
  }
  if (count == 0) return true;
  if (BytesInSpace(address, count) < count) return false;  // runs past the space
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = Advance(address, i);
    if (SpaceOf(at) == MORVID_SPACE_DATA && (at & 0xFF) >= 0x80) return false;  // SFRs are read live
    Segment* segment = SegmentOf(at);
    const uint32_t entry = EntryIndex(at);
    if (segment == nullptr || entry >= kCacheSegmentEntries || (segment->attributes[entry] & kAttributeValid) == 0) {
      return false;
    }
    out[i] = segment->data[entry];
  }
  return true;
}

MemoryCache& Cache() {
  static MemoryCache cache;
  return cache;
}

}  // namespace morvid
