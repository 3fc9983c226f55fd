/*
 * Keeps copies of target bytes and the host's per-byte attribute words in fixed segments, chosen
 * by space and bank. Segments are created only through SetAttributes. Each range operation walks
 * ForEachCell, which clips the range to its space and splits it where the segment changes, so
 * stores, invalidations and lookups touch only cells of allocated segments. A byte is served only
 * while its valid bit is set: stores set it, invalidations clear it, and KeepFetched does both for
 * one sector read. Free drops every segment.
 */
#include "MemoryCache.h"

#include <algorithm>
#include <new>

#include "OptionBlock.h"
#include "morvid_records.h"

namespace morvid {
namespace {

constexpr uint32_t kSfrBase = 0x80;  // direct data: SFRs from here
constexpr uint32_t kCodeCacheEnd = SpaceAddress(MORVID_SPACE_CODE, 0x8000);  // code is kept below this

uint32_t BankOf(uint32_t address) { return (address >> 16) & 0xFF; }
uint32_t OffsetOf(uint32_t address) { return address & 0xFFFF; }

// The address `step` bytes further, within the same space and bank.
uint32_t Advance(uint32_t address, uint32_t step) {
  // Example: offset 0xFFFE of bank 0x12 advanced by 3 lands at offset 0x0001 of bank 0x12, not in
  // bank 0x13.
  return (address & 0xFFFF0000u) | ((address + step) & 0xFFFF);
}

// How many of `count` bytes from `address` exist in the space: the 8-bit
// spaces end at offset 0xFF (a range never wraps back to 0x00).
uint32_t BytesInSpace(uint32_t address, uint32_t count) {
  switch (SpaceOf(address)) {
    case MORVID_SPACE_DATA:
    case MORVID_SPACE_IDATA:
    case MORVID_SPACE_PDATA: {
      // Example: low byte 0xF0 with count 0x40 leaves room 0x10, so 16 bytes remain.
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
      return kFirstXdataSegment + BankOf(address);
    case MORVID_SPACE_DATA:
      // Direct data is split by its low byte: 0x20 goes to the internal RAM segment, 0x90 to the
      // SFR segment.
      return (address & 0xFF) >= kSfrBase ? kSfrSegment : kInternalRamSegment;
    case MORVID_SPACE_IDATA:
      return kInternalRamSegment;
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

template <typename Fn>
void MemoryCache::ForEachCell(uint32_t address, uint32_t count, Fn&& fn) {
  count = BytesInSpace(address, count);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t at = Advance(address, done);
    // A run stays in one segment: direct data changes segment at 0x80, and a
    // 16-bit offset wraps to 0 at the end of the bank.
    uint32_t run = count - done;
    const uint32_t offset = OffsetOf(at);
    // Example: direct data at low byte 0x70 with count 0x20 gives a first run of 0x10 bytes in the
    // RAM segment; the next 0x10 start at 0x80 in the SFR segment.
    if (SpaceOf(at) == MORVID_SPACE_DATA && (at & 0xFF) < kSfrBase) {
      run = std::min(run, kSfrBase - (at & 0xFF));
    } else {
      run = std::min(run, 0x10000 - offset);
    }
    Segment* segment = SegmentOf(at);
    const uint32_t first = EntryIndex(at);
    if (segment != nullptr) {
      // Entries at kCacheSegmentEntries or beyond are skipped, but done still advances by the
      // whole run, so each later i still matches the caller's buffer.
      for (uint32_t j = 0; j < run && first + j < kCacheSegmentEntries; ++j) {
        if (!fn(*segment, first + j, done + j)) return;
      }
    }
    done += run;
  }
}

MemoryCache::Segment* MemoryCache::SegmentOf(uint32_t address) {
  Segment& segment = segments_[SegmentIndex(address)];
  // Both arrays must exist; a segment whose allocation failed stays empty and counts as absent.
  return segment.data && segment.attributes ? &segment : nullptr;
}

void MemoryCache::SetAttributes(uint32_t address, uint32_t index, uint32_t count, uint16_t value) {
  Segment& segment = segments_[SegmentIndex(address)];
  if (!segment.data) {
    // nothrow allocation with value-initialisation gives zeroed arrays, so a new segment starts
    // with every valid bit clear. If either array fails, both are dropped and nothing is set.
    segment.data.reset(new (std::nothrow) uint8_t[kCacheSegmentEntries]());
    segment.attributes.reset(new (std::nothrow) uint16_t[kCacheSegmentEntries]());
    if (!segment.data || !segment.attributes) {
      segment.data.reset();
      segment.attributes.reset();
      return;
    }
  }
  if (index >= kCacheSegmentEntries) return;
  // Clamped to the segment's end: index 0x8000 with count 10 stops at 0x8004 and touches four
  // words.
  const uint32_t end = count > kCacheSegmentEntries - index ? kCacheSegmentEntries : index + count;
  for (uint32_t i = index; i < end; ++i) {
    segment.attributes[i] = static_cast<uint16_t>((segment.attributes[i] & kAttributeKeptBySet) | value);
  }
}

uint16_t* MemoryCache::AttributePointer(uint32_t address) {
  // The word is indexed by the raw 16-bit offset; offsets from 0x8000 up return null.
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
    // A code range crossing kCodeCacheEnd is cut there: starting 0x10 below it with 0x40 bytes
    // keeps 0x10.
    if (address >= kCodeCacheEnd) return;
    const uint32_t room = kCodeCacheEnd - address;
    if (count > room) count = room;
  }
  ForEachCell(address, count, [bytes](Segment& segment, uint32_t entry, uint32_t i) {
    segment.data[entry] = bytes[i];
    segment.attributes[entry] |= kAttributeValid;
    return true;
  });
}

void MemoryCache::CacheInvalidate(uint32_t address, uint32_t count) {
  ForEachCell(address, count, [](Segment& segment, uint32_t entry, uint32_t) {
    segment.attributes[entry] &= static_cast<uint16_t>(~kAttributeValid);
    return true;
  });
}

bool MemoryCache::CacheLookup(uint32_t address, uint8_t* out, uint32_t count) {
  if (out == nullptr) return false;
  // The options are read on every lookup, so a changed cache switch applies to the next read.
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
      if ((address & 0xFF) >= kSfrBase) return false;  // SFRs are always read live
      break;
    case MORVID_SPACE_PDATA:
      return false;
    default:
      break;
  }
  // An empty request counts as served once its space may be served.
  if (count == 0) return true;
  // A range running past an 8-bit space misses outright rather than being partly served.
  if (BytesInSpace(address, count) < count) return false;  // runs past the space
  if (SpaceOf(address) == MORVID_SPACE_DATA && (address & 0xFF) + count > kSfrBase) return false;  // SFRs are read live
  uint32_t served = 0;
  ForEachCell(address, count, [out, &served](Segment& segment, uint32_t entry, uint32_t i) {
    if ((segment.attributes[entry] & kAttributeValid) == 0) return false;
    out[i] = segment.data[entry];
    ++served;
    return true;
  });
  // A miss can come from the first invalid cell, which stops the walk, or from a missing segment,
  // whose cells are skipped. Either leaves served short of count, and out may already hold some
  // bytes.
  return served == count;
}

void MemoryCache::KeepFetched(const kvcomm::SectorFetch& fetched) {
  const uint32_t received = static_cast<uint32_t>(fetched.bytes.size());
  CacheStore(fetched.address, fetched.bytes.data(), received);
  // Example: a span of 0x200 with 0x80 bytes received stores those 0x80 and invalidates the 0x180
  // after them.
  if (received < fetched.span) CacheInvalidate(Advance(fetched.address, received), fetched.span - received);
}

MemoryCache& Cache() {
  // A function-local static, created on the first call and shared by every caller.
  static MemoryCache cache;
  return cache;
}

}  // namespace morvid
