// The host's second thread during a go: a stop ends a go on an endless loop,
// a shutdown ends a go the ICE would never halt, and both over and over.
// Built as its own executable with the "concurrency" label so that the
// ThreadSanitizer build runs it.
#include <chrono>
#include <string>

#include "SessionFixture.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid::test::session {
namespace {

using std::chrono::milliseconds;

constexpr auto kPrompt = milliseconds(5000);  // bound for a stop or shutdown to end a go

class SecondThread : public DebugSession {
 protected:
  // The go has reached the endless loop and the ICE is running it.
  void WaitForSpin() {
    ASSERT_TRUE(WaitUntil([this] { return Ice().TargetRunning() && TargetPc() == kSpin; }));
  }

  // A stop from this thread while `go` runs on the other; checks what the
  // host sees afterwards.
  void StopAndCheck(BackgroundCall& go) {
    EXPECT_EQ(AG_GoStep(kGoStop, 0, nullptr), 1u);
    uint32_t result = 1;
    ASSERT_TRUE(go.Finished(kPrompt, &result)) << "the go did not end after the stop";
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(Ice().TargetRunning());
    EXPECT_EQ(TargetPc(), kSpin);
    EXPECT_EQ(host_.pcSlot, Code(kSpin));
    EXPECT_EQ(AG_Init(0x0201, nullptr), 1u);
    EXPECT_EQ(AG_Init(0x0202, nullptr), 1u);
    EXPECT_EQ(host_.CountPosts(5), 0);
  }

  // A shutdown from this thread while `go` runs; it returns within kPrompt
  // and the go returns too.
  void ShutDownAndCheck(BackgroundCall& go) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AG_Init(0x040C, nullptr), 0u);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kPrompt) << "shutdown waited "
                             << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    uint32_t result = 1;
    ASSERT_TRUE(go.Finished(kPrompt, &result)) << "the go did not end after the shutdown";
    EXPECT_EQ(result, 0u);
    EXPECT_GE(host_.CountPosts(5), 1);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(Read(kXdataSpace, bytes), 1) << "memory is refused after shutdown";
  }
};

TEST_F(SecondThread, StopEndsAGoOnAnEndlessLoop) {
  BackgroundCall go([this] { return Go(); });
  WaitForSpin();
  EXPECT_FALSE(go.Done());
  // Memory and registers are refused while the target runs.
  std::vector<uint8_t> bytes(4);
  EXPECT_EQ(Read(kDataSpace | kPassesAddress, bytes), 1);
  uint8_t r0 = 0;
  EXPECT_EQ(AG_RegAcc(1, 0, &r0), 1u);
  StopAndCheck(go);
  EXPECT_EQ(TargetDirect(kPassesAddress), kTicks);
  // The stop's halt, and at most one more from the go if it polled again
  // before the target was seen halted.
  const std::size_t halts = CountControl(Ice(), kvcomm::kControlHalt);
  EXPECT_GE(halts, 1u);
  EXPECT_LE(halts, 2u);
}

TEST_F(SecondThread, StopEndsConditionalStepping) {
  AddBreakpoint(kTick, 1, nullptr, kKindConditional);
  OnTarget([](core8051::Cpu8051& cpu) { cpu.setPc(kSpin); });
  const uint64_t before = Ice().CommandsReceived();
  BackgroundCall go([this] { return Go(); });
  ASSERT_TRUE(WaitUntil([&] { return Ice().CommandsReceived() - before > 100; }));
  StopAndCheck(go);
}

TEST_F(SecondThread, ShutdownEndsAGoTheIceNeverHalts) {
  Ice().SetNeverHalt(true);
  BackgroundCall go([this] { return Go(); });
  WaitForSpin();
  ShutDownAndCheck(go);
}

// Go, stop, go again and shut down while it runs, twenty times over, each
// round a whole session of its own; every other round steps on a
// conditional breakpoint instead of running.
TEST_F(SecondThread, GoStopShutdownRounds) {
  constexpr int kRounds = 20;
  EndSession();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartSession();
    const bool stepping = round % 2 == 1;
    if (stepping) {
      AddBreakpoint(kTick, 1, nullptr, kKindConditional);
      OnTarget([](core8051::Cpu8051& cpu) { cpu.setPc(kSpin); });
    }
    {
      const uint64_t before = Ice().CommandsReceived();
      BackgroundCall go([this] { return Go(); });
      if (stepping) {
        ASSERT_TRUE(WaitUntil([&] { return Ice().CommandsReceived() - before > 20; }));
      } else {
        WaitForSpin();
      }
      StopAndCheck(go);
    }
    {
      const uint64_t before = Ice().CommandsReceived();
      BackgroundCall go([this] { return Go(); });
      ASSERT_TRUE(WaitUntil([&] { return Ice().CommandsReceived() - before > 2; }));
      ShutDownAndCheck(go);
    }
    EndSession();
    if (HasFatalFailure()) return;
  }
  StartSession();
}

}  // namespace
}  // namespace morvid::test::session
