// The host's second thread during a go: a stop ends a go on an endless loop
// or a conditional-breakpoint stepping run, a shutdown ends a go the ICE
// would never halt, and both over and over. The go runs on the thread that
// owns the host's window, as in the host. Built as its own executable with
// the "concurrency" label so that the ThreadSanitizer build runs it.
#include <atomic>
#include <chrono>
#include <string>

#include "SessionFixture.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid::test::session {
namespace {

using std::chrono::milliseconds;

constexpr auto kPrompt = milliseconds(5000);  // bound for a shutdown to return

class HostThreads : public DebugSession {
 protected:
  // The go has reached the endless loop and the ICE is running it.
  bool SpinReached() {
    return WaitUntil([this] { return Ice().TargetRunning() && TargetPc() == kSpin; });
  }
  // The go has sent more than `commands` commands since `before`.
  bool Sent(uint64_t before, uint64_t commands) {
    return WaitUntil([&] { return Ice().CommandsReceived() - before > commands; });
  }

  // Runs a go here; the second thread waits for `ready`, then stops it.
  void GoAndStop(const std::function<bool()>& ready) {
    bool wasReady = false;
    uint32_t stopResult = 0;
    uint16_t refusedRead = 0;
    uint32_t refusedRegister = 0;
    SecondThread stopper([&] {
      wasReady = ready();
      // Memory and registers are refused while the target runs.
      std::vector<uint8_t> bytes(4);
      refusedRead = Read(kDataSpace | kPassesAddress, bytes);
      uint8_t r0 = 0;
      refusedRegister = AG_RegAcc(1, 0, &r0);
      stopResult = AG_GoStep(kGoStop, 0, nullptr);
    });
    EXPECT_EQ(Go(), 0u);
    stopper.GoReturned();
    ASSERT_FALSE(stopper.Rescued()) << "the stop did not end the go";
    ASSERT_TRUE(wasReady);
    EXPECT_EQ(stopResult, 1u);
    EXPECT_EQ(refusedRead, 1);
    EXPECT_EQ(refusedRegister, 1u);

    EXPECT_FALSE(Ice().TargetRunning());
    EXPECT_EQ(TargetPc(), kSpin);
    EXPECT_EQ(host_.pcSlot, Code(kSpin));
    EXPECT_EQ(AG_Init(0x0201, nullptr), 1u);
    EXPECT_EQ(AG_Init(0x0202, nullptr), 1u);
    EXPECT_EQ(host_.CountPosts(5), 0);
  }

  // Runs a go here; the second thread waits for `ready`, then shuts the
  // driver down, which must return within kPrompt and end the go.
  void GoAndShutDown(const std::function<bool()>& ready) {
    bool wasReady = false;
    uint32_t shutdownResult = 1;
    std::chrono::steady_clock::duration took{};
    SecondThread closer([&] {
      wasReady = ready();
      const auto start = std::chrono::steady_clock::now();
      shutdownResult = AG_Init(0x040C, nullptr);
      took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_EQ(Go(), 0u);
    closer.GoReturned();
    ASSERT_FALSE(closer.Rescued());
    ASSERT_TRUE(wasReady);
    EXPECT_EQ(shutdownResult, 0u);
    EXPECT_LT(took, kPrompt) << "shutdown took " << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    EXPECT_GE(host_.CountPosts(5), 1);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(Read(kXdataSpace, bytes), 1) << "memory is refused after shutdown";
  }
};

TEST_F(HostThreads, StopEndsAGoOnAnEndlessLoop) {
  GoAndStop([this] { return SpinReached(); });
  EXPECT_EQ(TargetDirect(kPassesAddress), kTicks);
  // The stop's halt, and at most one more from the go if it polled again
  // before the target was seen halted.
  const std::size_t halts = CountControl(Ice(), kvcomm::kControlHalt);
  EXPECT_GE(halts, 1u);
  EXPECT_LE(halts, 2u);
}

TEST_F(HostThreads, StopEndsConditionalStepping) {
  AddBreakpoint(kTick, 1, nullptr, kKindConditional);
  OnTarget([](core8051::Cpu8051& cpu) { cpu.SetPc(kSpin); });
  const uint64_t before = Ice().CommandsReceived();
  GoAndStop([&] { return Sent(before, 100); });
}

TEST_F(HostThreads, ShutdownEndsAGoTheIceNeverHalts) {
  Ice().SetNeverHalt(true);
  GoAndShutDown([this] { return SpinReached(); });
}

// Go, stop, go again and shut down while it runs, twenty times over, each
// round a whole session of its own; every other round steps on a
// conditional breakpoint instead of running.
TEST_F(HostThreads, GoStopShutdownRounds) {
  constexpr int kRounds = 20;
  EndSession();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartSession();
    const bool stepping = round % 2 == 1;
    if (stepping) {
      AddBreakpoint(kTick, 1, nullptr, kKindConditional);
      OnTarget([](core8051::Cpu8051& cpu) { cpu.SetPc(kSpin); });
    }
    const uint64_t first = Ice().CommandsReceived();
    // A round that failed ends the test at once: the rounds after it would
    // each wait out the second thread's patience and look like a hang.
    GoAndStop([&] { return stepping ? Sent(first, 20) : SpinReached(); });
    if (HasFatalFailure()) return;
    const uint64_t second = Ice().CommandsReceived();
    GoAndShutDown([&] { return Sent(second, 2); });
    EndSession();
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  StartSession();
}

}  // namespace
}  // namespace morvid::test::session
