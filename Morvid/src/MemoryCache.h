// The memory cache: per-segment copies of target bytes and the host's
// attribute words. 520 segments of 0x8004 entries: banks 0-255 of the "other"
// spaces (code among them), kFirstXdataSegment + bank for external data,
// kSfrSegment for SFRs, kInternalRamSegment for internal RAM (direct below
// 0x80 and indirect share it). Segments are allocated by SetAttributes only; a missing
// segment makes lookups miss and stores skip. Every index is bounded to the
// segment, whatever the host passes.
//
// Paged external data (space 0xFE) is never served from or stored into the
// cache: the segment is indexed by the address's low 8 bits while the ICE
// reads 16-bit addresses, so its bytes would land on the wrong cells.
//
// What goes into the cache is decided here and in the memory access: the
// ICE link only hands up what it fetched (KeepFetched).
//
// Used from the thread that runs a host call; the stop path never touches it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "TargetAddress.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid {

constexpr uint32_t kCacheSegmentCount = 520;
constexpr uint32_t kFirstXdataSegment = 256;  // + bank
constexpr uint32_t kSfrSegment = 512;
constexpr uint32_t kInternalRamSegment = 513;
constexpr uint32_t kCacheSegmentEntries = 0x8004;
constexpr uint16_t kAttributeValid = 0x8000;
constexpr uint16_t kAttributeKeptBySet = 0xA007;  // bits 0-2, 13 and 15 survive SetAttributes

class MemoryCache final {
 public:
  static uint32_t SegmentIndex(uint32_t address);
  static uint32_t EntryIndex(uint32_t address);

  // Allocates the segment of `address` when needed, then for `count` words
  // from `index`: word = (word AND 0xA007) OR value. Words past the segment
  // are not touched.
  void SetAttributes(uint32_t address, uint32_t index, uint32_t count, uint16_t value);
  // Address of the attribute word of `address`, or null (offset 0x8000 or
  // more, or no segment).
  uint16_t* AttributePointer(uint32_t address);
  void Free();

  void CacheStore(uint32_t address, const uint8_t* bytes, uint32_t count);
  void CacheInvalidate(uint32_t address, uint32_t count);
  // True only when every byte was served (the option switches decide which
  // spaces may be served at all).
  bool CacheLookup(uint32_t address, uint8_t* out, uint32_t count);
  // Keeps what a sector read received: the bytes that arrived are stored and
  // the rest of the range it was fetching is invalidated, so no older copy of
  // memory the read failed to fetch outlives it.
  void KeepFetched(const kvcomm::SectorFetch& fetched);

 private:
  struct Segment {
    std::unique_ptr<uint8_t[]> data;
    std::unique_ptr<uint16_t[]> attributes;
  };
  Segment* SegmentOf(uint32_t address);
  // Calls fn(segment, entry, i) for the i-th byte of the range that has a
  // cell, in order, segment by segment; fn returns false to stop.
  template <typename Fn>
  void ForEachCell(uint32_t address, uint32_t count, Fn&& fn);

  std::array<Segment, kCacheSegmentCount> segments_;
};

MemoryCache& Cache();

}  // namespace morvid
