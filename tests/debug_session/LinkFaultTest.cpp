// A whole debugging session with one ICE command made to fail, for every
// command of the session in turn: the ICE vanishing at it (every command
// from there on fails in the OS) or the ICE refusing it once (check
// condition). Each run ends in bounded time; a vanished ICE ends debugging
// exactly once (the lost-link ending and one termination notice), while a
// refusal fails only the request it hit, with that request's status, and
// debugging goes on.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "CoreState.h"
#include "Registers.h"
#include "SessionFixture.h"
#include "kvcomm/IceLinkTypes.h"

namespace morvid::test::session {
namespace {

constexpr uint32_t kVanishedForGood = 1000000;
constexpr uint32_t kDeviceGone = 19;
constexpr auto kRunBound = std::chrono::seconds(20);
// A go that has not ended by then ran past every breakpoint (into spin()).
constexpr auto kRunaway = std::chrono::seconds(3);
constexpr uint32_t kRegAcc = 0x14;
constexpr char kLostLinkText[] = "*** Error: Commdev disconnected.\n";

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct Step {
  const char* name;
  std::function<uint32_t()> run;
  uint32_t status;         // of a healthy run
  uint32_t failureStatus;  // when one of its own commands is refused
};

class LinkFaults : public DebugSession {
 protected:
  // Runs a go; a go that does not end by itself is stopped from a second
  // thread the way the host would, and reported.
  uint32_t Watched(const std::function<uint32_t()>& go) {
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool stopped = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, kRunaway, [&] { return returned; })) return;
      stopped = true;
      lock.unlock();
      AG_GoStep(kGoStop, 0, nullptr);
      lock.lock();
      if (!changed.wait_for(lock, kPatience, [&] { return returned; })) {
        lock.unlock();
        AG_Init(0x040C, nullptr);  // ends a go the stop could not end
      }
    });
    const uint32_t result = go();
    {
      std::lock_guard lock(mutex);
      returned = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(stopped) << "a go did not end by itself";
    return result;
  }

  // AG_BreakFunc 1 and AG_BpInfo 11 as the host calls them, without
  // expecting them to succeed.
  uint32_t Break(uint16_t offset) {
    MorvidHostBreakpoint& record = *breakpoints_.emplace_back(std::make_unique<MorvidHostBreakpoint>());
    record.flags = kBreakEnabled;
    record.address = Code(offset);
    record.number = static_cast<uint32_t>(breakpoints_.size());
    record.hitCount = 1;
    record.next = host_.breakpointHead;
    host_.breakpointHead = &record;
    uint32_t& address = breakpointAddresses_.emplace_back(record.address);
    AG_BreakFunc(1, 0, &address, &record);
    return AG_BpInfo(11, &address);
  }

  std::vector<Step> Session() {
    return {
        {"read code", [this] { std::vector<uint8_t> b(16); return uint32_t{Read(Code(kTick), b)}; }, 0, 2},
        {"read xdata", [this] { std::vector<uint8_t> b(32); return uint32_t{Read(kXdataSpace | kTrailAddress, b)}; },
         0, 2},
        {"write data", [this] { return uint32_t{Write(kDataSpace | 0x40, {0x12, 0x34})}; }, 0, 5},
        {"read across 0x80", [this] { std::vector<uint8_t> b(4); return uint32_t{Read(kDataSpace | 0x7E, b)}; }, 0,
         2},
        {"refresh registers", [] { return AG_AllReg(1, nullptr); }, 0, 0},
        {"write ACC", [] { uint8_t acc = 0x5A; return AG_RegAcc(2, kRegAcc, &acc); }, 0, 0},
        {"breakpoint at stage A", [this] { return Break(kStageA); }, 0, 0},
        {"go", [this] { return Watched([this] { return Go(); }); }, 0, 0},
        {"step twice", [this] { return Watched([] { return AG_GoStep(kGoStep, 2, nullptr); }); }, 0, 0},
        {"go until stage C", [this] { return Watched([this] { return GoUntil(kStageC); }); }, 0, 0},
        {"stop while idle", [] { return AG_GoStep(kGoStop, 0, nullptr); }, 1, 1},
        {"go the stop cancels", [this] { return Watched([this] { return Go(); }); }, 0, 0},
        {"read an SFR", [this] { std::vector<uint8_t> b(1); return uint32_t{Read(kDataSpace | 0x90, b)}; }, 0, 2},
    };
  }

  // Commands each step of a healthy session sends, in order.
  std::vector<uint64_t> HealthyCommandCounts() {
    std::vector<uint64_t> counts;
    for (const Step& step : Session()) {
      const uint64_t before = Ice().CommandsReceived();
      EXPECT_EQ(step.run(), step.status) << step.name;
      counts.push_back(Ice().CommandsReceived() - before);
    }
    EXPECT_EQ(host_.CountPosts(5), 0);
    EXPECT_EQ(TargetPc(), kStageC);
    return counts;
  }

  void Restart() {
    EndSession();
    StartSession();
  }

  // One session with command `nth` (1-based, from the session's start)
  // failing; `vanish` makes it and every later command fail in the OS.
  void FaultyRun(uint64_t nth, bool vanish, const std::vector<uint64_t>& counts) {
    SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "refuse") << " at command " << nth);
    Restart();
    simice::CommandFault fault;
    if (vanish) {
      fault.kind = simice::FaultKind::kOsError;
      fault.osError = kDeviceGone;
    }
    Ice().FailCommand(static_cast<uint32_t>(nth), fault, vanish ? kVanishedForGood : 1);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<Step> steps = Session();
    uint64_t sent = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const bool hit = sent < nth && nth <= sent + counts[i];  // the step the fault falls in
      const bool before = nth > sent + counts[i];
      const uint32_t status = steps[i].run();
      if (Core().terminated.load()) continue;  // refused from here on, as the host expects
      if (before) {
        EXPECT_EQ(status, steps[i].status) << steps[i].name;
      } else if (hit && !vanish) {
        EXPECT_EQ(status, steps[i].failureStatus) << steps[i].name << " with its command refused";
      } else {
        EXPECT_TRUE(status == steps[i].status || status == steps[i].failureStatus) << steps[i].name << ": " << status;
      }
      sent += counts[i];
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, kRunBound);

    const std::string output = host_.Output();
    if (vanish) {
      EXPECT_TRUE(Core().terminated.load());
      EXPECT_EQ(Occurrences(output, kLostLinkText), 1u) << output;
      EXPECT_EQ(host_.CountPosts(5), 1);
    } else {
      EXPECT_FALSE(Core().terminated.load());
      EXPECT_EQ(Occurrences(output, kLostLinkText), 0u) << output;
      EXPECT_EQ(host_.CountPosts(5), 0);
    }
  }
};

TEST_F(LinkFaults, VanishingAtAnyCommandEndsDebuggingExactlyOnce) {
  const std::vector<uint64_t> counts = HealthyCommandCounts();
  uint64_t total = 0;
  for (uint64_t count : counts) total += count;
  ASSERT_GT(total, 20u);
  for (uint64_t nth = 1; nth <= total && !HasFailure(); ++nth) FaultyRun(nth, true, counts);
}

TEST_F(LinkFaults, RefusalOfAnyCommandFailsOnlyItsRequestAndDebuggingGoesOn) {
  const std::vector<uint64_t> counts = HealthyCommandCounts();
  uint64_t total = 0;
  for (uint64_t count : counts) total += count;
  ASSERT_GT(total, 20u);
  for (uint64_t nth = 1; nth <= total && !HasFailure(); ++nth) FaultyRun(nth, false, counts);
}

// A go whose status poll the ICE refuses is not taken for a halt: the target
// is halted, so it does not run on while the host reads it as stopped, and
// debugging goes on.
TEST_F(LinkFaults, AGoWhosePollIsRefusedHaltsTheTarget) {
  ASSERT_EQ(AG_AllReg(1, nullptr), 0u);  // the driver's PC is the reset target's: the go steps off nothing
  AddBreakpoint(kStageC);
  const uint64_t before = Ice().CommandsReceived();
  Ice().FailCommand(2, simice::CommandFault{});  // the go, then its first poll
  EXPECT_EQ(Watched([this] { return Go(); }), 0u);
  const std::vector<simice::CommandRecord> log = Ice().CommandLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(CountControl(Ice(), kvcomm::kControlGo), 1u) << DescribeCommands(Ice(), Ice().CommandsReceived() - before);
  EXPECT_EQ(CountControl(Ice(), kvcomm::kControlHalt), 1u);
  EXPECT_FALSE(Ice().TargetRunning());
  EXPECT_EQ(host_.pcSlot, Code(TargetPc()));
  EXPECT_FALSE(Core().terminated.load());
  EXPECT_EQ(host_.CountPosts(5), 0);
  // The next go reaches the breakpoint.
  EXPECT_EQ(Watched([this] { return Go(); }), 0u);
  EXPECT_EQ(TargetPc(), kStageC);
}


// Where a go stopped is the PC the driver reads back. Each of a go's PC reads
// refused in turn: the host's PC is the target's, or the driver says that it
// could not read it; never a stale PC passed off as the stop.
TEST_F(LinkFaults, ARefusedPcReadOfAGoIsReportedNotPassedOffAsTheStop) {
  constexpr uint8_t kStatusCommand = 0x03;
  auto isPcRead = [](const simice::CommandRecord& record) {
    return record.subop() == kStatusCommand && record.cdb[7] == kvcomm::kStatusProgramCounter && !record.toDevice;
  };
  AddBreakpoint(kStageC);
  const uint64_t before = Ice().CommandsReceived();
  ASSERT_EQ(Watched([this] { return Go(); }), 0u);
  ASSERT_EQ(TargetPc(), kStageC);
  const std::vector<simice::CommandRecord> log = Ice().CommandLog();
  const uint64_t sent = Ice().CommandsReceived() - before;
  ASSERT_LE(sent, log.size());
  std::vector<uint32_t> pcReads;  // 1-based, from the go's first command
  for (uint64_t i = 0; i < sent; ++i) {
    if (isPcRead(log[log.size() - sent + i])) pcReads.push_back(static_cast<uint32_t>(i + 1));
  }
  ASSERT_FALSE(pcReads.empty());

  for (const uint32_t nth : pcReads) {
    SCOPED_TRACE(::testing::Message() << "PC read at command " << nth << " of the go refused");
    Restart();
    AddBreakpoint(kStageC);
    host_.Clear();
    Ice().FailCommand(nth, simice::CommandFault{});
    EXPECT_EQ(Watched([this] { return Go(); }), 0u);
    const bool told = host_.Output().find(kPcUnreadableText) != std::string::npos;
    EXPECT_TRUE(host_.pcSlot == Code(TargetPc()) || told)
        << "the host was given " << std::hex << host_.pcSlot << ", the target is at " << TargetPc();
    EXPECT_FALSE(Core().terminated.load()) << "a refusal is no lost link";
  }
}

}  // namespace
}  // namespace morvid::test::session
