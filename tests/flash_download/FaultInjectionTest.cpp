// Every command of a download made to fail in turn: the ICE refusing it
// (check condition), or the ICE vanishing from the bus at it. Each run ends
// in bounded time with either a verified download (the command's result is
// one the sequence does not rely on) or exactly one error line of the known
// kinds; 0x0314 always closes the connection; and the next download on a
// healthy ICE succeeds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>

#include "CoreState.h"
#include "DownloadFixture.h"
#include "IceSession.h"
#include "kvcomm/KVCommInterface.h"

namespace morvid::test::download {
namespace {

constexpr uint32_t kVanishedForGood = 1000000;
constexpr auto kRunBound = std::chrono::seconds(20);

const std::set<std::string> kKnownErrors = {
    "*** Error: Programming failed. Device in programming socket does not response.\n",
    "*** Error: Programming failed. This device is not supported\n",
    "*** Error: Flash Erase failed.\n",
    "*** Error: Write Ccfg Parameters failed.\n",
};

bool IsKnownError(const std::string& line) {
  if (kKnownErrors.count(line) != 0) return true;
  return line.rfind("*** Error: Flash Write Failed at ", 0) == 0 ||
         line.rfind("*** Error: Flash Verify Failed at ", 0) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FaultInjection : public FlashDownload {
 protected:
  void SetUp() override {
    FlashDownload::SetUp();
    // The firmware update's pauses only wait for a real ICE to settle.
    IceLink().SetSleep([](uint32_t) {});
    setup_.model = "TK7325";
  }
  void TearDown() override {
    IceLink().SetSleep(nullptr);
    FlashDownload::TearDown();
  }

  // Commands a healthy download sends, counted on a first healthy run.
  uint64_t HealthyCommandCount() {
    const uint64_t before = ice_->CommandsReceived();
    const DownloadOutcome outcome = Download(setup_);
    EXPECT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output);
    return ice_->CommandsReceived() - before;
  }

  void ExpectVerifiedFlash() {
    const std::vector<uint8_t> bin = ReadBytes(BinPath());
    const std::vector<uint8_t> flash = TargetFlash();
    ASSERT_FALSE(bin.empty());
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), flash.begin())) << "flash differs from the image";
  }

  // One faulty run: its outcome judged, then a healthy download afterwards.
  // True when the faulty run failed (rather than shrugging the fault off).
  bool CheckRun(uint64_t nth, bool vanish) {
    SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "refuse") << " at command " << nth);
    simice::CommandFault fault;
    if (vanish) {
      fault.kind = simice::FaultKind::kOsError;
      fault.osError = 19;  // the disk is gone: every command from here on fails
    }
    ice_->FailCommand(static_cast<uint32_t>(nth), fault, vanish ? kVanishedForGood : 1);

    const auto start = std::chrono::steady_clock::now();
    const DownloadOutcome outcome = Download(setup_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kRunBound);

    const std::vector<std::string> errors = ErrorLines(outcome.output);
    const bool succeeded = outcome.connect == 0 && outcome.program == 0;
    if (succeeded) {
      EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    } else {
      EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(outcome.output);
      for (const std::string& error : errors) EXPECT_TRUE(IsKnownError(error)) << error;
      EXPECT_TRUE(outcome.connect == 1 || outcome.program == 1);
    }
    if (outcome.connect == 0) {
      EXPECT_FALSE(Core().iceOpen.load()) << "0x0314 leaves the connection closed";
    }

    // The same (or, after a vanish, a fresh) ICE takes the next download.
    if (vanish) {
      ice_.reset();
      simice::UninstallAll();
    }
    const DownloadOutcome healthy = Download(setup_);
    EXPECT_EQ(healthy.connect, 0u) << ::testing::PrintToString(healthy.output);
    EXPECT_EQ(healthy.program, 0u) << ::testing::PrintToString(healthy.output);
    ExpectVerifiedFlash();
    return !succeeded;
  }

  DownloadSetup setup_;
};

TEST_F(FaultInjection, RefusalOfAnyCommandIsReportedOnceAndRecovered) {
  InstallIce(setup_);
  const uint64_t commands = HealthyCommandCount();
  ASSERT_GT(commands, 10u);
  uint64_t failed = 0;
  for (uint64_t nth = 1; nth <= commands && !HasFailure(); ++nth) failed += CheckRun(nth, false) ? 1 : 0;
  // Only the results the sequence ignores (entry commands, resets, the
  // closing control) may be shrugged off.
  EXPECT_GT(failed, commands / 2);
}

TEST_F(FaultInjection, VanishingAtAnyCommandIsReportedOnceAndRecovered) {
  InstallIce(setup_);
  const uint64_t commands = HealthyCommandCount();
  uint64_t failed = 0;
  for (uint64_t nth = 1; nth <= commands && !HasFailure(); ++nth) failed += CheckRun(nth, true) ? 1 : 0;
  EXPECT_GT(failed, commands / 2);
}

TEST_F(FaultInjection, IceThatNeverComesBackAfterItsFirmwareUpdateFailsTheDownload) {
  DownloadSetup setup = setup_;
  setup.bootMode = true;
  InstallIce(setup);
  // The ICE leaves the bus when its firmware starts and never returns; the
  // first pause of the update is the wait before the first search for it.
  int searches = 0;
  simice::SimulatedIce* ice = ice_.get();
  IceLink().SetSleep([ice, &searches](uint32_t milliseconds) {
    if (milliseconds != kvcomm::kReenumerationWaitMs) return;
    ice->Unplug();
    ++searches;
  });
  IceLink().SetReenumerationAttempts(3);
  const DownloadOutcome outcome = Download(setup);
  IceLink().SetReenumerationAttempts(kvcomm::kReenumerationAttempts);
  EXPECT_EQ(searches, 3);
  EXPECT_EQ(outcome.connect, 1u);
  EXPECT_EQ(ErrorLines(outcome.output),
            std::vector<std::string>{
                "*** Error: Programming failed. Device in programming socket does not response.\n"});
}

}  // namespace
}  // namespace morvid::test::download
