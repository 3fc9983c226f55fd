// ICE commands per host operation, counted in the simulated ICE's log, and
// the driver's cost per instruction when conditional breakpoints make the go
// single-step. The figures are recorded as test properties.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "OptionBlock.h"
#include "SessionFixture.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid::test::session {
namespace {

class CommandCounts : public DebugSession {
 protected:
  void TearDown() override {
    Options().SetDownloadOptions(kDownloadOptionsDefault);
    DebugSession::TearDown();
  }

  std::string last_;  // the commands of the last operation counted

  template <typename Operation>
  uint64_t Commands(const char* name, Operation&& operation) {
    const uint64_t before = Ice().CommandsReceived();
    operation();
    const uint64_t sent = Ice().CommandsReceived() - before;
    RecordProperty(name, std::to_string(sent));
    last_ = DescribeCommands(Ice(), static_cast<std::size_t>(sent));
    return sent;
  }

  uint64_t ReadCommands(const char* name, uint32_t address, uint32_t count) {
    return Commands(name, [&] {
      std::vector<uint8_t> bytes(count);
      EXPECT_EQ(Read(address, bytes), 0) << name;
    });
  }
};

TEST_F(CommandCounts, PerHostOperation) {
  // Cache Code off: every read of code goes to the ICE.
  Options().SetDownloadOptions(kDownloadOptionsDefault);
  EXPECT_EQ(ReadCommands("code_256_cache_off_first", Code(0x0100), 256), 1u);
  EXPECT_EQ(ReadCommands("code_256_cache_off_again", Code(0x0100), 256), 1u);

  // Cache Code on: one read-ahead transfer, then the same bytes and their
  // neighbours come from the cache.
  Options().SetDownloadOptions(kDownloadOptionsDefault | kOptionCacheCode);
  EXPECT_EQ(ReadCommands("code_256_cache_on_first", Code(0x1000), 256), 1u);
  EXPECT_EQ(ReadCommands("code_256_cache_on_again", Code(0x1000), 256), 0u);
  EXPECT_EQ(ReadCommands("code_256_cache_on_neighbour", Code(0x1100), 256), 0u);

  // A full register refresh: the PC, the SFR image, the register banks.
  EXPECT_EQ(Commands("registers_refresh", [] { EXPECT_EQ(AG_AllReg(1, nullptr), 0u); }), 3u);
  // Special function registers: one command per byte.
  EXPECT_EQ(ReadCommands("sfr_128", kDataSpace | 0x80, 128), 128u);

  // One step: the step, then the register refresh that reports the PC.
  EXPECT_EQ(Commands("step_1", [] { EXPECT_EQ(AG_GoStep(kGoStep, 1, nullptr), 0u); }), 4u);

  // A go to a breakpoint armed when it was set: go, one status poll (the
  // breakpoint is reached within the first quantum), the PC, the disarm, the
  // register refresh.
  AddBreakpoint(kStageA);
  EXPECT_EQ(Commands("go_to_breakpoint", [this] { EXPECT_EQ(Go(), 0u); }), 7u) << last_;
  EXPECT_EQ(TargetPc(), kStageA);
  // Setting a second breakpoint arms both again. The next go steps off the
  // first (step, PC), goes, polls, reads the PC, disarms both and refreshes.
  AddBreakpoint(kStageB);
  EXPECT_EQ(Commands("go_from_breakpoint_to_breakpoint", [this] { EXPECT_EQ(Go(), 0u); }), 10u) << last_;
  EXPECT_EQ(TargetPc(), kStageB);
}

// A kind-1 breakpoint makes the go single-step; the target sits in spin(), a
// one-instruction loop of two machine cycles, so the core's cycle count gives
// the number of steps exactly.
TEST_F(CommandCounts, ConditionalBreakpointSteppingCost) {
  constexpr uint64_t kSpinCycles = 2;
  // At least this many steps and this long a run, for a stable figure in
  // optimised builds without a long run in sanitizer builds.
  constexpr uint64_t kStepsWanted = 200;
  constexpr auto kMeasureFor = std::chrono::milliseconds(300);
  EXPECT_EQ(Commands("conditional_breakpoint_set", [this] { AddBreakpoint(kTick, 1, nullptr, kKindConditional); }), 0u)
      << "a conditional breakpoint reaches no hardware slot";
  uint64_t cyclesBefore = 0;
  OnTarget([&cyclesBefore](core8051::Cpu8051& cpu) {
    cpu.SetPc(kSpin);
    cyclesBefore = cpu.Cycles();
  });
  host_.Clear();

  const uint64_t commandsBefore = Ice().CommandsReceived();
  const std::clock_t cpuBefore = std::clock();
  const auto wallBefore = std::chrono::steady_clock::now();
  bool enoughSteps = false;
  uint32_t stopResult = 0;
  SecondThread stopper([&] {
    // Two commands per step (the step, the PC). This thread sleeps while it
    // waits, so the process's CPU time is the stepping go's.
    enoughSteps = WaitUntil([&] {
      return Ice().CommandsReceived() - commandsBefore >= 2 * kStepsWanted &&
             std::chrono::steady_clock::now() - wallBefore >= kMeasureFor;
    });
    stopResult = AG_GoStep(kGoStop, 0, nullptr);
  });
  EXPECT_EQ(Go(), 0u);
  stopper.GoReturned();
  ASSERT_FALSE(stopper.Rescued()) << "the stop did not end the stepping go";
  EXPECT_TRUE(enoughSteps);
  EXPECT_EQ(stopResult, 1u);
  const std::clock_t cpuAfter = std::clock();
  const auto wallAfter = std::chrono::steady_clock::now();
  const uint64_t commands = Ice().CommandsReceived() - commandsBefore;
  uint64_t cycles = 0;
  OnTarget([&](core8051::Cpu8051& cpu) { cycles = cpu.Cycles() - cyclesBefore; });
  const uint64_t steps = cycles / kSpinCycles;

  EXPECT_EQ(TargetPc(), kSpin);
  EXPECT_EQ(host_.pcSlot, Code(kSpin));
  EXPECT_NE(host_.Output().find("Application does not run in real time because of conditional breakpoint(s) !\n"),
            std::string::npos);
  ASSERT_GE(steps, kStepsWanted);
  // Per step a step command and a PC read; at the end the halt and the
  // register refresh.
  EXPECT_GE(commands, 2 * steps);
  EXPECT_LE(commands, 2 * steps + 8);

  const double cpuNs = 1e9 * static_cast<double>(cpuAfter - cpuBefore) / CLOCKS_PER_SEC;
  const double wallNs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(wallAfter - wallBefore).count());
  RecordProperty("steps", std::to_string(steps));
  RecordProperty("commands", std::to_string(commands));
  RecordProperty("cpu_ns_per_step", std::to_string(static_cast<uint64_t>(cpuNs / static_cast<double>(steps))));
  RecordProperty("wall_ns_per_step", std::to_string(static_cast<uint64_t>(wallNs / static_cast<double>(steps))));
}

}  // namespace
}  // namespace morvid::test::session
