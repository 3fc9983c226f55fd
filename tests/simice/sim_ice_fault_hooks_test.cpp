// The ICE's fault hooks as a raw command sees them: a data phase cut short
// by a residual, the ICE leaving the bus at a given command, and faults that
// are called off before they fire.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "raw_ice_fixture.h"

namespace simice_test {
namespace {

using morvid::platform::ScsiDirection;
using simice::CommandFault;
using simice::FaultKind;

constexpr uint8_t kFill = 0xEE;  // what the host's buffer held before a read

// One sector of external data at 0x0000: bytes 7..8 carry the payload length.
const Cdb kXdataSectorRead = Block({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {7, 0x02}, {8, 0x00}});
// Bytes 7..8 = 02 00 give a 512-byte payload, one full sector at external-data address 0.
const Cdb kXdataSectorWrite = Block({{0, 0xFD}, {1, 0x2A}, {6, 0x13}, {7, 0x02}, {8, 0x00}});
const Cdb kDeviceKind = Block({{0, 0xF0}, {1, 0x01}});

// A sequence stepping by 7 from 1, so the first bytes are 1, 8, 15.
std::vector<uint8_t> Pattern(std::size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  return data;
}

class IceFaultHooks : public RawIce {
 protected:
  void SetUp() override { Make(7); }

  // The residual is the last field; the two fields before it stay at zero and empty.
  CommandFault Short(uint32_t residual) { return CommandFault{FaultKind::kShortTransfer, 0, {}, residual}; }

  // Reads the sector at external-data address 0 and expects all 512 bytes to arrive.
  std::vector<uint8_t> ReadXdataSector() {
    std::vector<uint8_t> data(512, kFill);
    const auto outcome = SendIn(kXdataSectorRead, &data);
    EXPECT_TRUE(outcome.osCallSucceeded);
    EXPECT_EQ(outcome.scsiStatus, 0);
    EXPECT_EQ(outcome.transferred, 512u);
    return data;
  }
};

TEST_F(IceFaultHooks, ShortDataInMovesOnlyThePartBeforeTheResidual) {
  struct Case {
    const char* name;
    Cdb cdb;
    uint32_t length;
    uint32_t residual;
    uint32_t moved;
  };
  // The table gives moved = length - residual, with a residual of 0 acting as 1 and anything above
  // the length moving nothing: 512 - 100 = 412.
  const Case cases[] = {
      {"sector read, part of it", kXdataSectorRead, 512, 100, 412},
      {"sector read, one byte short", kXdataSectorRead, 512, 1, 511},
      {"device kind: its one byte is lost", kDeviceKind, 1, 1, 0},
      {"a residual above the length moves nothing", kXdataSectorRead, 512, 4096, 0},
      {"a residual of zero still moves one byte less", kXdataSectorRead, 512, 0, 511},
  };
  std::vector<uint8_t> image = Pattern(512);
  // The stored pattern gives every read below known content.
  ASSERT_EQ(SendOut(kXdataSectorWrite, &image).scsiStatus, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> whole(c.length, kFill);
    // This uncut read is the reference the short read is compared against.
    SendIn(c.cdb, &whole);

    // FailCommand(1, ...) aims at the next command, which is the read just below.
    ice_->FailCommand(1, Short(c.residual));
    std::vector<uint8_t> cut(c.length, kFill);
    const auto outcome = SendIn(c.cdb, &cut);
    ASSERT_TRUE(outcome.osCallSucceeded);
    EXPECT_EQ(outcome.scsiStatus, 0) << "a short transfer is no check condition";
    EXPECT_EQ(outcome.transferred, c.moved);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + c.moved, whole.begin()));
    EXPECT_TRUE(std::all_of(cut.begin() + c.moved, cut.end(), [](uint8_t b) { return b == kFill; }))
        << "the bytes past the residual stay as the host left them";
  }
}

TEST_F(IceFaultHooks, ShortDataOutReachesTheIceWithoutItsEnd) {
  const std::vector<uint8_t> pattern = Pattern(512);
  std::vector<uint8_t> sent = pattern;
  ice_->FailCommand(1, Short(100));
  // Only the first 412 of the 512 bytes reach the ICE, and transferred reports that.
  const auto outcome = SendOut(kXdataSectorWrite, &sent);
  ASSERT_TRUE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.scsiStatus, 0);
  EXPECT_EQ(outcome.transferred, 412u);

  // The read has to come before the whole write below, which replaces the sector.
  const std::vector<uint8_t> stored = ReadXdataSector();
  std::vector<uint8_t> again = pattern;
  EXPECT_EQ(SendOut(kXdataSectorWrite, &again).transferred, 512u) << "a whole data-out phase reports all of it";
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 412, pattern.begin()));
  // The 100 bytes that never arrived are 0 on the ICE, not the pattern.
  EXPECT_TRUE(std::all_of(stored.begin() + 412, stored.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(IceFaultHooks, ShortTransferOfACommandWithoutDataChangesNothing) {
  // A residual of 8 on a command with no data phase.
  ice_->FailCommand(1, Short(8));
  const auto outcome = SendOut(Block({{0, 0xFD}, {1, 0x00}, {7, 1}}));  // halt
  ASSERT_TRUE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.scsiStatus, 0);
  EXPECT_EQ(outcome.transferred, 0u);
}

TEST_F(IceFaultHooks, UnplugFaultTakesTheIceOffTheBusAtItsCommandUntilReplug) {
  std::vector<uint8_t> kind(1);
  // Counting from the next command, 2 lands on the second device-kind read.
  ice_->FailCommand(2, CommandFault{FaultKind::kUnplug});
  EXPECT_TRUE(SendIn(kDeviceKind, &kind).osCallSucceeded) << "the command before it is answered";
  EXPECT_TRUE(ice_->IsPlugged());

  const auto gone = SendIn(kDeviceKind, &kind);
  EXPECT_FALSE(gone.osCallSucceeded);
  // 19 is the value the fixture passes as the last argument when it builds the ICE.
  EXPECT_EQ(gone.osError, 19u) << "answered as a disk that is no longer connected";
  EXPECT_FALSE(ice_->IsPlugged());
  EXPECT_FALSE(SendIn(kDeviceKind, &kind).osCallSucceeded) << "and it stays gone";

  ice_->Replug();
  // Replug alone is not enough; the ICE answers again only after the re-enumeration.
  Reenumerate();
  const auto back = SendIn(kDeviceKind, &kind);
  EXPECT_TRUE(back.osCallSucceeded);
  EXPECT_EQ(back.scsiStatus, 0);
}

TEST_F(IceFaultHooks, CancelledFaultsNeverFire) {
  std::vector<uint8_t> kind(1);
  ice_->FailCommand(1, CommandFault{FaultKind::kUnplug});
  ice_->FailCommand(2, CommandFault{FaultKind::kCheckCondition, 0, simice::sense::kInvalidField}, 3);
  // Both scheduled faults are dropped, so the five commands below pass through the positions they
  // were set for.
  ice_->CancelFaults();
  for (int i = 0; i < 5; ++i) {
    const auto outcome = SendIn(kDeviceKind, &kind);
    EXPECT_TRUE(outcome.osCallSucceeded);
    EXPECT_EQ(outcome.scsiStatus, 0);
  }
  EXPECT_TRUE(ice_->IsPlugged());
}

}  // namespace
}  // namespace simice_test
