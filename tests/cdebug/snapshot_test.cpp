// The per-stop snapshot: announced ranges read with one read per window,
// a refused window split so that its reachable parts still read, refusals
// remembered, SFRs never read ahead, writes kept in step.
#include <gtest/gtest.h>

#include <map>

#include "cdebug/MemorySnapshot.h"

namespace morvid::cdebug {
namespace {

// Memory where every byte holds the low byte of its address; xdata from
// 0x1000 up is refused. Logs the reads.
class FakeMemory : public TargetMemory {
 public:
  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) override {
    log.push_back({space, address, count});
    if (space == kSpaceXdata && address + count > 0x1000) {
      *why = "not readable through the ICE";
      return false;
    }
    bytes->clear();
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = address + i;
      bytes->push_back(written.count(at) != 0 ? written[at] : static_cast<uint8_t>(at));
    }
    return true;
  }
  bool Write(uint8_t, uint16_t address, const std::vector<uint8_t>& bytes, std::string*) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) written[address + static_cast<uint32_t>(i)] = bytes[i];
    return true;
  }
  struct Request {
    uint8_t space;
    uint16_t address;
    uint32_t count;
  };
  std::vector<Request> log;
  std::map<uint32_t, uint8_t> written;
};

TEST(MemorySnapshot, AnnouncedRangesCostOneReadPerWindow) {
  FakeMemory memory;
  MemorySnapshot snapshot(memory);
  snapshot.Want(kSpaceData, 0x21, 2);
  snapshot.Want(kSpaceData, 0x08, 1);
  snapshot.Want(kSpaceData, 0x30, 4);
  snapshot.Want(kSpaceXdata, 0x0010, 16);
  snapshot.Want(kSpaceXdata, 0x0100, 8);
  snapshot.Want(kSpaceXdata, 0x0800, 4);  // too far from the others for one read
  snapshot.Want(kSpaceData, 0x81, 1);     // an SFR: not read ahead
  snapshot.Fetch();
  EXPECT_EQ(memory.log.size(), 3u);
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(snapshot.Read(kSpaceData, 0x22, 1, &bytes, &why));
  EXPECT_EQ(bytes, std::vector<uint8_t>{0x22});
  ASSERT_TRUE(snapshot.Read(kSpaceXdata, 0x0104, 2, &bytes, &why));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x04, 0x05}));
  EXPECT_EQ(memory.log.size(), 3u);
  ASSERT_TRUE(snapshot.Read(kSpaceData, 0x81, 1, &bytes, &why));
  EXPECT_EQ(memory.log.size(), 4u);
  EXPECT_EQ(memory.log.back().count, 1u);
  EXPECT_EQ(snapshot.Reads(), 4u);
}

TEST(MemorySnapshot, ARefusedWindowLeavesItsReachablePartsReadable) {
  FakeMemory memory;
  MemorySnapshot snapshot(memory);
  snapshot.Want(kSpaceXdata, 0x0FF0, 4);
  snapshot.Want(kSpaceXdata, 0x1000, 1);
  snapshot.Fetch();
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_TRUE(snapshot.Read(kSpaceXdata, 0x0FF1, 1, &bytes, &why)) << why;
  EXPECT_FALSE(snapshot.Read(kSpaceXdata, 0x1000, 1, &bytes, &why));
  EXPECT_EQ(why, "not readable through the ICE");
  const std::size_t reads = memory.log.size();
  EXPECT_FALSE(snapshot.Read(kSpaceXdata, 0x1000, 1, &bytes, &why));
  EXPECT_EQ(memory.log.size(), reads) << "a refusal is remembered";
}

TEST(MemorySnapshot, WritesKeepHeldBytesInStep) {
  FakeMemory memory;
  MemorySnapshot snapshot(memory);
  snapshot.Want(kSpaceIdata, 0x40, 8);
  snapshot.Fetch();
  std::string why;
  ASSERT_TRUE(snapshot.Write(kSpaceIdata, 0x42, {0xAA, 0xBB}, &why));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(snapshot.Read(kSpaceIdata, 0x41, 3, &bytes, &why));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0xAA, 0xBB}));
  EXPECT_EQ(memory.log.size(), 1u);
}

}  // namespace
}  // namespace morvid::cdebug
