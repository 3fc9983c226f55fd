// Breakpoints and run control on the running program: where the target
// stops, hit counts, command lines, go-until, single steps, the history and
// serial services after a halt, and the end of debugging when the ICE goes.
#include <string>

#include "SessionFixture.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid::test::session {
namespace {

using core8051::Cpu8051;

// Slots fill in the order breakpoints are added, so slot n holds the nth address of `stops`.
TEST_F(DebugSession, FourBreakpointsStopInProgramOrderAndAFifthIsRefused) {
  const uint16_t stops[] = {kStageA, kStageB, kStageC, kSpin};
  for (uint16_t address : stops) AddBreakpoint(address);
  for (std::size_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(Ice().BreakpointAt(slot), std::optional<uint16_t>(stops[slot])) << "slot " << slot;
  }
  // None of the first four breakpoints raises a message box, so the box checked below can only
  // come from the fifth.
  EXPECT_TRUE(host_.Boxes().empty());

  MorvidHostBreakpoint* fifth = AddBreakpoint(kTick);
  const std::vector<HostBox> boxes = host_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Break point number over than 4, please check...");
  EXPECT_EQ(boxes[0].caption, "BP Warning");
  EXPECT_EQ(fifth->flags & kBreakEnabled, 0u) << "the fifth breakpoint is left disabled";
  EXPECT_FALSE(Ice().BreakpointAt(4).has_value());

  // Each go stops before the routine's first instruction: the stage it sets
  // has not run yet, and the disabled fifth never stops the target.
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(Go(), 0u);
    EXPECT_EQ(TargetPc(), stops[i]) << "go " << i;
    EXPECT_EQ(host_.pcSlot, Code(stops[i])) << "go " << i;
    // The stage byte lags one behind because each stop comes before the routine's `mov`. For
    // example, at kStageB (i = 1) only stage_a has run and set it to 1, and at kSpin (i = 3)
    // stage_c has already set 3.
    EXPECT_EQ(TargetDirect(kStageAddress), i) << "go " << i;
  }
  // No enabled breakpoint sits on tick, so all ten passes ran before the stop at spin.
  EXPECT_EQ(TargetDirect(kPassesAddress), kTicks);
  std::vector<uint8_t> trail(kTicks);
  // The xdata space tag is ORed onto the trail offset to form the address the driver reads.
  MorvidMemAccRecord record{kXdataSpace | kTrailAddress, 0};
  ASSERT_EQ(AG_MemAcc(1, trail.data(), &record, kTicks), 0);
  // main writes 0x40 + i before each tick call, so trail[0] is 0x40 and trail[9] is 0x49.
  for (uint8_t i = 0; i < kTicks; ++i) EXPECT_EQ(trail[i], 0x40 + i) << i;
  // Code 5 is the post the unplug test counts when debugging ends; a normal run sends none.
  EXPECT_EQ(host_.CountPosts(5), 0);
}

TEST_F(DebugSession, HitCountOfThreeStopsOnTheThirdPass) {
  MorvidHostBreakpoint* tick = AddBreakpoint(kTick, 3);
  AddBreakpoint(kSpin);
  ASSERT_EQ(Go(), 0u);
  EXPECT_EQ(TargetPc(), kTick);
  // The driver resumed on its own at the first two hits. That gives three go controls in all: the
  // host's go plus two resumes.
  EXPECT_EQ(TargetDirect(kPassesAddress), 2) << "two passes counted down, stopped before the third runs";
  // The driver counts the host's record down and leaves it at 1; it does not restore it to 3.
  EXPECT_EQ(tick->hitCount, 1u);
  EXPECT_EQ(CountControl(Ice(), kvcomm::kControlGo), 3u);

  // With the count used up, the next pass stops at once.
  ASSERT_EQ(Go(), 0u);
  EXPECT_EQ(TargetPc(), kTick);
  EXPECT_EQ(TargetDirect(kPassesAddress), 3);
}

TEST_F(DebugSession, BreakpointCommandLineGoesToTheHostAndTheTargetGoesOn) {
  static const char kCommand[] = "LOG tick\n";
  AddBreakpoint(kTick, 1, kCommand);
  AddBreakpoint(kSpin);
  // Services sent while setting the breakpoints are dropped, so only those sent during the run are
  // counted.
  host_.Clear();
  ASSERT_EQ(Go(), 0u);
  EXPECT_EQ(TargetPc(), kSpin);
  EXPECT_EQ(TargetDirect(kPassesAddress), kTicks);
  int commands = 0;
  for (const ServiceCall& call : host_.Services()) {
    // Only service 4 calls carrying exactly the breakpoint's command text are counted.
    if (call.service == 4 && call.text == kCommand) ++commands;
  }
  // The target does not halt at tick; it halts only at kSpin, after every pass has sent its
  // command.
  EXPECT_EQ(commands, kTicks) << "once per pass";
}

TEST_F(DebugSession, GoUntilStopsAtTheAddressAndGivesTheSlotBack) {
  ASSERT_EQ(GoUntil(kStageC), 0u);
  EXPECT_EQ(TargetPc(), kStageC);
  EXPECT_EQ(host_.pcSlot, Code(kStageC));
  // Stage is 2 because the stop comes before stage_c's `mov` runs.
  EXPECT_EQ(TargetDirect(kStageAddress), 2);
  for (std::size_t slot = 0; slot < simice::kBreakpointSlots; ++slot) {
    EXPECT_FALSE(Ice().BreakpointAt(slot).has_value()) << "slot " << slot;
  }
  // Go-until onto a user breakpoint uses that breakpoint.
  AddBreakpoint(kTick);
  ASSERT_EQ(GoUntil(kTick), 0u);
  EXPECT_EQ(TargetPc(), kTick);
  // The go-until stops on the first pass, before tick increments the counter.
  EXPECT_EQ(TargetDirect(kPassesAddress), 0);
}

TEST_F(DebugSession, StepThreeExecutesExactlyThreeInstructions) {
  // A separate CPU runs the same image from reset and gives the PC and SP that three steps must
  // reach.
  Cpu8051 reference(0x8000);
  const std::vector<uint8_t> image = SessionFlashImage();
  ASSERT_TRUE(reference.LoadCode(0, image));
  reference.Reset();
  for (int i = 0; i < 3; ++i) reference.Step();
  // A nonzero PC shows the three steps moved away from the reset address, so the comparison below
  // means something.
  ASSERT_NE(reference.Pc(), 0);

  ASSERT_EQ(AG_GoStep(kGoStep, 3, nullptr), 0u);
  EXPECT_EQ(TargetPc(), reference.Pc());
  EXPECT_EQ(host_.pcSlot, Code(reference.Pc()));
  EXPECT_EQ(CountControl(Ice(), kvcomm::kControlStep), 3u);
  EXPECT_EQ(AG_Init(0x0201, nullptr), 1u) << "memory access allowed after a step";
  EXPECT_EQ(AG_Init(0x0202, nullptr), 0u) << "register access stays off after a step";
  uint8_t sp = 0;
  OnTarget([&sp](Cpu8051& cpu) { sp = cpu.Sp(); });
  // SP is compared as well, so the stepped state matches in more than the program counter.
  EXPECT_EQ(sp, reference.Sp());
}

TEST_F(DebugSession, HistoryAndSerialAfterAHalt) {
  ASSERT_EQ(GoUntil(kStageA), 0u);
  EXPECT_EQ(AG_HistFunc(0, 5, 1), 0) << "no history before it is prepared";
  EXPECT_EQ(AG_HistFunc(3, 0, 0), 10);
  EXPECT_EQ(static_cast<uint32_t>(AG_HistFunc(1, 3, 0)), 0xFF00004Bu);
  EXPECT_EQ(static_cast<uint32_t>(AG_HistFunc(1, 0, 0)), 0xFF000000u);
  EXPECT_EQ(AG_HistFunc(0, 9, 1), 10);
  EXPECT_EQ(AG_HistFunc(0, 5, 0), 4);
  ASSERT_EQ(AG_GoStep(kGoStep, 1, nullptr), 0u);
  EXPECT_EQ(AG_HistFunc(0, 5, 0), 0) << "a step clears the history";

  // Messages from the halt are dropped; only the two AG_Serial calls can add messages.
  host_.Clear();
  EXPECT_EQ(AG_Serial(2, 1, 2, 3), 0u);
  EXPECT_EQ(AG_Serial(1, 0x41, 0x1234, 0xCAFE), 0u);
  std::vector<HostMessage> serial;
  for (const HostMessage& m : host_.Messages()) {
    // Only messages with wparam 3 are kept. Of the two calls, only the kind-1 call produces one.
    if (m.wparam == 3) serial.push_back(m);
  }
  ASSERT_EQ(serial.size(), 1u);
  // The message is sent, not posted. value1, value2 and value3 land in order, with the reserved
  // words zeroed between them.
  EXPECT_FALSE(serial[0].posted);
  EXPECT_EQ(serial[0].message, TestHost::kMessageId);
  EXPECT_EQ(serial[0].serial.value1, 0x41u);
  EXPECT_EQ(serial[0].serial.value2, 0x1234u);
  EXPECT_EQ(serial[0].serial.reserved[0], 0u);
  EXPECT_EQ(serial[0].serial.reserved[1], 0u);
  EXPECT_EQ(serial[0].serial.value3, 0xCAFEu);
}

TEST_F(DebugSession, UnpluggingTheIceEndsDebugging) {
  ASSERT_EQ(GoUntil(kStageA), 0u);
  Ice().Unplug();
  host_.Clear();

  std::vector<uint8_t> bytes(16);
  // The first guarded call after the unplug returns 2. It also prints the disconnect error and
  // posts code 5 once.
  EXPECT_EQ(Read(kXdataSpace | kTrailAddress, bytes), 2);
  EXPECT_NE(host_.Output().find("*** Error: Commdev disconnected.\n"), std::string::npos) << host_.Output();
  EXPECT_EQ(host_.CountPosts(5), 1);

  // Later guarded calls are refused without a word to the host.
  host_.Clear();
  EXPECT_EQ(Read(kXdataSpace | kTrailAddress, bytes), 1);
  uint8_t r0 = 0;
  EXPECT_EQ(AG_RegAcc(1, 0, &r0), 1u);
  EXPECT_EQ(AG_AllReg(1, nullptr), 1u);
  // Go still returns 0 even though nothing reaches the ICE.
  EXPECT_EQ(Go(), 0u);
  EXPECT_EQ(AG_HistFunc(3, 0, 0), 0);
  EXPECT_EQ(host_.CountPosts(5), 0);
  EXPECT_TRUE(host_.OutputTexts().empty());
  // Each AG_Init still tells the host to end debugging.
  AG_Init(0x0201, nullptr);
  EXPECT_EQ(host_.CountPosts(5), 1);
}

}  // namespace
}  // namespace morvid::test::session
