// Run(): stops before an instruction at a breakpoint, moves on from a
// breakpoint it starts at, honours the step limit, counts interrupt entries
// as steps; the breakpoint set holds at most five addresses.
#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

constexpr std::uint8_t NOP = 0x00;

TEST_F(CpuTest, RunStopsBeforeABreakpointAddress) {
  program(0, {NOP, NOP, NOP, 0x80, 0xFB});  // NOP x3; SJMP 0
  BreakpointSet bps;
  ASSERT_TRUE(bps.add(0x0003));
  const RunResult first = cpu.Run(100, bps);
  EXPECT_EQ(first.reason, StopReason::Breakpoint);
  EXPECT_EQ(first.steps, 3u);
  EXPECT_EQ(first.cycles, 3u);
  EXPECT_EQ(cpu.Pc(), 0x0003);
  const RunResult second = cpu.Run(100, bps);
  EXPECT_EQ(second.reason, StopReason::Breakpoint) << "resumes past the breakpoint, loops back to it";
  EXPECT_EQ(second.steps, 4u);
  EXPECT_EQ(cpu.Cycles(), 3u + 2u + 3u);
}

TEST_F(CpuTest, RunHonoursTheStepLimit) {
  program(0, {0x80, 0xFE});  // SJMP $
  BreakpointSet none;
  RunResult r = cpu.Run(1000, none);
  EXPECT_EQ(r.reason, StopReason::StepLimit);
  EXPECT_EQ(r.steps, 1000u);
  EXPECT_EQ(r.cycles, 2000u);
  r = cpu.Run(0, none);
  EXPECT_EQ(r.steps, 0u);
  EXPECT_EQ(cpu.Cycles(), 2000u);
}

TEST_F(CpuTest, RunStopsAtAnInterruptVector) {
  load(0x000B, {0x32});
  program(0x0040, {0x75, 0xA8, 0x82, 0xD2, 0x8D, NOP, NOP});  // MOV IE,#0x82; SETB TF0; NOP
  BreakpointSet bps;
  ASSERT_TRUE(bps.add(0x000B));
  const RunResult r = cpu.Run(50, bps);
  EXPECT_EQ(r.reason, StopReason::Breakpoint);
  EXPECT_EQ(r.steps, 3u) << "two instructions and the interrupt entry";
  EXPECT_EQ(cpu.Pc(), 0x000B);
}

TEST(Breakpoints, SetHoldsFiveDistinctAddresses) {
  BreakpointSet bps;
  for (std::uint16_t a = 1; a <= 5; ++a) EXPECT_TRUE(bps.add(a));
  EXPECT_TRUE(bps.add(3)) << "already present";
  EXPECT_FALSE(bps.add(6));
  EXPECT_EQ(bps.size(), 5u);
  EXPECT_TRUE(bps.remove(2));
  EXPECT_FALSE(bps.contains(2));
  EXPECT_TRUE(bps.contains(5));
  EXPECT_TRUE(bps.add(6));
  EXPECT_FALSE(bps.remove(2));
}

}  // namespace
}  // namespace morvid::core8051::test
