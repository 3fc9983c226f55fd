/*
 * Tests MemoryCache, which maps an address whose top byte names the memory space to a segment and
 * entry. It keeps per-segment attribute words set by SetAttributes, and stores, serves and
 * invalidates bytes under the global download options. The fixture turns on all three cache
 * switches through the process-wide Options() and restores the defaults afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MemoryCache.h"
#include "OptionBlock.h"

namespace morvid {
namespace {

class MemoryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { Options().SetDownloadOptions(kOptionCacheData | kOptionCacheXdata | kOptionCacheCode); }
  void TearDown() override { Options().SetDownloadOptions(kDownloadOptionsDefault); }
  MemoryCache cache_;
};

TEST_F(MemoryCacheTest, SegmentIndexPerSpace) {
  // Xdata (0x01) adds its bits 16 to 23 to 256 and keeps the low 16 bits, so 0x01020010 gives 258
  // and 0x10. Paged data (0xFE) falls into 256 with its low byte. Direct RAM below 0x80 and
  // indirect RAM (0xF3) share 513, direct addresses from 0x80 go to 512, and code uses its bank
  // byte.
  struct Case {
    uint32_t address;
    uint32_t segment;
    uint32_t entry;
  } cases[] = {
      {0x01020010u, 258, 0x0010}, {0xFE000310u, 256, 0x10},  {0xF0000085u, 512, 0x85},
      {0xF0000005u, 513, 0x05},   {0xF3000090u, 513, 0x90},  {0xFF031234u, 3, 0x1234},
      {0x00000000u, 0, 0},        {0x42110020u, 0x11, 0x20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryCache::SegmentIndex(c.address), c.segment) << std::hex << c.address;
    EXPECT_EQ(MemoryCache::EntryIndex(c.address), c.entry) << std::hex << c.address;
  }
}

TEST_F(MemoryCacheTest, SetAttributesKeepsChosenBitsAndStaysInsideTheSegment) {
  cache_.SetAttributes(0x01000000u, 0, 0x20, 0);
  uint16_t* word = cache_.AttributePointer(0x01000010u);
  ASSERT_NE(word, nullptr);
  *word = 0x8048;
  cache_.SetAttributes(0x01000000u, 0x10, 1, 7);
  EXPECT_EQ(*word, 0x8007);
  // A host-chosen index and count far beyond the segment must not write past it.
  cache_.SetAttributes(0x01000000u, 0x8000, 0xFFFFFFFFu, 6);
  cache_.SetAttributes(0x01000000u, 0x00FFFFFFu, 100, 6);
  EXPECT_EQ(cache_.AttributePointer(0x01009000u), nullptr) << "offsets from 0x8000 have no word";
  EXPECT_EQ(cache_.AttributePointer(0xFF000010u), nullptr) << "segment never allocated";
}

TEST_F(MemoryCacheTest, StoreAndLookupHonourTheSwitchesAndNeverServeSfrOrPagedData) {
  cache_.SetAttributes(0x01000000u, 0, 0x8000, 6);
  cache_.SetAttributes(0xF3000000u, 0, 0x100, 6);
  cache_.SetAttributes(0xF0000080u, 0, 0x100, 6);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint8_t out[4] = {};

  cache_.CacheStore(0x01000100u, bytes, 4);
  EXPECT_TRUE(cache_.CacheLookup(0x01000100u, out, 4));
  EXPECT_EQ(out[3], 4);
  // Cache Xdata alone is switched back on, leaving Cache Data and Cache Code off for the rest of
  // the test.
  Options().SetDownloadOptions(0);
  EXPECT_FALSE(cache_.CacheLookup(0x01000100u, out, 4)) << "Cache Xdata off";
  Options().SetDownloadOptions(kOptionCacheXdata);

  cache_.CacheStore(0xFE000100u, bytes, 4);
  EXPECT_FALSE(cache_.CacheLookup(0xFE000000u, out, 1)) << "paged data is never cached";
  cache_.CacheStore(0xF0000090u, bytes, 4);
  EXPECT_FALSE(cache_.CacheLookup(0xF0000090u, out, 4)) << "SFRs are always read live";

  cache_.CacheStore(0xF0000010u, bytes, 4);
  // 0xF0000010 and 0xF3000010 share segment 513 entry 0x10, so the same bytes are refused only
  // through the indirect address.
  EXPECT_TRUE(cache_.CacheLookup(0xF0000010u, out, 4)) << "direct RAM needs no switch";
  EXPECT_FALSE(cache_.CacheLookup(0xF3000010u, out, 4)) << "indirect RAM needs Cache Data";
  // Invalidating two bytes drops entries 0x10 and 0x11 only. A zero-length lookup succeeds with a
  // buffer but fails with a null one.
  cache_.CacheInvalidate(0xF0000010u, 2);
  EXPECT_FALSE(cache_.CacheLookup(0xF0000010u, out, 4));
  EXPECT_TRUE(cache_.CacheLookup(0xF0000012u, out, 2));
  EXPECT_TRUE(cache_.CacheLookup(0xF0000012u, out, 0));
  EXPECT_FALSE(cache_.CacheLookup(0xF0000012u, nullptr, 0));
}

TEST_F(MemoryCacheTest, CodeStoresStopBelow0x8000AndFreeForgetsEverything) {
  cache_.SetAttributes(0xFF000000u, 0, 0x8000, 3);
  uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Of the eight bytes from 0x7FFC, only the four below 0x8000 are kept.
  cache_.CacheStore(0xFF007FFCu, bytes, 8);
  uint8_t out[4] = {};
  EXPECT_TRUE(cache_.CacheLookup(0xFF007FFCu, out, 4));
  EXPECT_FALSE(cache_.CacheLookup(0xFF008000u, out, 1));
  // Free drops both the stored bytes and the attribute words.
  cache_.Free();
  EXPECT_FALSE(cache_.CacheLookup(0xFF007FFCu, out, 1));
  EXPECT_EQ(cache_.AttributePointer(0xFF000000u), nullptr);
}

struct KeepCase {
  const char* name;
  uint32_t received;  // of a 3000-byte range from xdata 0x0100
};

// What a sector read fetched goes into the cache; the part of its range it
// did not receive loses any older copy, and nothing outside the range moves.
TEST_F(MemoryCacheTest, KeptFetchLeavesNoStaleByteOfTheRangeItWasFetching) {
  constexpr uint32_t kStart = 0x01000100u;
  constexpr uint32_t kSpan = 3000;
  constexpr uint32_t kAround = 16;
  const KeepCase cases[] = {{"complete", kSpan}, {"failed after the first transfer", 2048}, {"nothing received", 0}};
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    cache_.Free();
    cache_.SetAttributes(kStart, 0, 0x8000, 6);
    // The stale store reaches 16 bytes either side of the range, from 0x010000F0 upward, so any
    // change outside it would show.
    const std::vector<uint8_t> stale(kSpan + 2 * kAround, 0x5A);
    cache_.CacheStore(kStart - kAround, stale.data(), static_cast<uint32_t>(stale.size()));

    kvcomm::SectorFetch fetched;
    fetched.address = kStart;
    fetched.span = kSpan;
    fetched.bytes.assign(c.received, 0x11);
    cache_.KeepFetched(fetched);

    std::vector<uint8_t> out(kSpan);
    // In the partial case, 2048 bytes come back as 0x11 and offsets 2048 to 2999 must miss rather
    // than return the old 0x5A.
    if (c.received != 0) {
      ASSERT_TRUE(cache_.CacheLookup(kStart, out.data(), c.received));
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.received), fetched.bytes);
    }
    for (uint32_t i = c.received; i < kSpan; ++i) {
      ASSERT_FALSE(cache_.CacheLookup(kStart + i, out.data(), 1)) << "stale byte at offset " << i;
    }
    std::vector<uint8_t> before(kAround), after(kAround);
    ASSERT_TRUE(cache_.CacheLookup(kStart - kAround, before.data(), kAround));
    ASSERT_TRUE(cache_.CacheLookup(kStart + kSpan, after.data(), kAround));
    EXPECT_EQ(before, std::vector<uint8_t>(kAround, 0x5A));
    EXPECT_EQ(after, std::vector<uint8_t>(kAround, 0x5A));
  }
}

}  // namespace
}  // namespace morvid
