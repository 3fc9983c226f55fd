// A breakpoint whose disarm the ICE refused is still armed as far as the
// driver knows. Once the host disables it, kills it and frees the record,
// the driver must hold no pointer to it: the host owns the memory.
#include "SessionFixture.h"

namespace morvid::test::session {
namespace {

constexpr uint16_t kDisableAt = 9;
constexpr uint16_t kKillAt = 10;

class BreakpointLifetime : public DebugSession {
 protected:
  // Unlinks `record` from the host's list and frees it, as the host does
  // after killing a breakpoint.
  void FreeRecord(MorvidHostBreakpoint* record) {
    MorvidHostBreakpoint** link = &host_.breakpointHead;
    while (*link != nullptr && *link != record) link = &(*link)->next;
    ASSERT_EQ(*link, record);
    *link = record->next;
    for (auto& owned : breakpoints_) {
      if (owned.get() == record) owned.reset();
    }
  }

  bool IceHoldsBreakpointAt(uint16_t offset) {
    for (std::size_t slot = 0; slot < 5; ++slot) {
      if (Ice().BreakpointAt(slot) == offset) return true;
    }
    return false;
  }
};

TEST_F(BreakpointLifetime, AFreedRecordWhoseDisarmWasRefusedIsNeverReachedAgain) {
  MorvidHostBreakpoint* first = AddBreakpoint(kStageA);
  MorvidHostBreakpoint* second = AddBreakpoint(kStageB);
  ASSERT_TRUE(IceHoldsBreakpointAt(kStageA));

  // The disable cannot reach the ICE.
  Ice().SetRefuseBreakpoints(true);
  uint32_t firstAddress = first->address;
  AG_BpInfo(kDisableAt, &firstAddress);
  EXPECT_EQ(first->flags & kBreakEnabled, 0u);
  Ice().SetRefuseBreakpoints(false);

  AG_BpInfo(kKillAt, &firstAddress);
  FreeRecord(first);

  // With a conditional breakpoint present, freeing a slot disarms the armed
  // records of its address one by one: the freed record must not be among
  // those the driver looks at.
  AddBreakpoint(kStageC, 1, nullptr, kKindConditional);
  uint32_t secondAddress = second->address;
  AG_BpInfo(kDisableAt, &secondAddress);
  EXPECT_EQ(second->flags & kBreakEnabled, 0u);
  EXPECT_FALSE(IceHoldsBreakpointAt(kStageB));

  // A fresh breakpoint at the first address is armed for real.
  RemoveBreakpoints();
  AddBreakpoint(kStageA);
  EXPECT_TRUE(IceHoldsBreakpointAt(kStageA));
  EXPECT_EQ(GoUntil(kSpin), 0u);
  EXPECT_EQ(TargetPc(), kStageA);
}

}  // namespace
}  // namespace morvid::test::session
