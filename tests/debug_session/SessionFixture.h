// A whole debugging session through the twelve exports, against one
// simulated ICE whose target holds programs/session.ihx.
//
// The driver's state is process-wide and, in emulated builds, every test of
// an executable runs in one process: each test therefore builds the whole
// session (ICE, host registration, initialisation, the first memory read that
// finishes the ICE's debug-mode entry, an explicit target reset) and tears it
// down again (breakpoints given back, shutdown, ICE removed).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "core8051/cpu8051.h"
#include "morvid_exports.h"
#include "simice/simice.h"

namespace morvid::test::session {

// Addresses of programs/session.c.
constexpr uint16_t kTick = 0x0400;
constexpr uint16_t kStageA = 0x0410;
constexpr uint16_t kStageB = 0x0420;
constexpr uint16_t kStageC = 0x0430;
constexpr uint16_t kSpin = 0x0500;
constexpr uint8_t kPassesAddress = 0x30;  // data: calls of tick()
constexpr uint8_t kStageAddress = 0x31;   // data: last stage run
constexpr uint16_t kTrailAddress = 0x0100;  // xdata: one byte per tick
constexpr uint8_t kTicks = 10;

constexpr uint32_t kCodeSpace = 0xFF000000u;
constexpr uint32_t kDataSpace = 0xF0000000u;
constexpr uint32_t kIdataSpace = 0xF3000000u;
constexpr uint32_t kXdataSpace = 0x01000000u;
constexpr uint32_t kPdataSpace = 0xFE000000u;

constexpr int32_t kChipTK7325 = 7;

// AG_GoStep codes.
constexpr uint16_t kGoStop = 1;
constexpr uint16_t kGoStep = 2;
constexpr uint16_t kGoUntil = 3;
constexpr uint16_t kGo = 4;

// Host breakpoint flags.
constexpr uint32_t kBreakEnabled = 0x10;
constexpr uint32_t kKindExecution = 0;
constexpr uint32_t kKindConditional = 1;

// Bounded waits: the simulator is deterministic, these only cover the other
// thread getting going; a run past them is a hang.
constexpr auto kPatience = std::chrono::seconds(20);

inline uint32_t Code(uint16_t offset) { return kCodeSpace | offset; }

// The flash image of programs/session.ihx for the simulated TK7325.
std::vector<uint8_t> SessionFlashImage();

class DebugSession : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(); }
  void TearDown() override { EndSession(); }

  void StartSession();
  void EndSession();

  simice::SimulatedIce& Ice() { return *ice_; }

  // Target state through the simulator, under the ICE's lock.
  uint16_t TargetPc();
  uint8_t TargetDirect(uint8_t address);
  uint8_t TargetPsw();
  void OnTarget(const std::function<void(core8051::Cpu8051&)>& action) { ice_->WithTarget(action); }

  // AG_MemAcc read (code 1) and write (code 2); the status is checked by the caller.
  uint16_t Read(uint32_t address, std::vector<uint8_t>& bytes);
  uint16_t Write(uint32_t address, const std::vector<uint8_t>& bytes);

  // Adds an enabled breakpoint to the host's list and asks the driver for a
  // slot the way the host does (AG_BreakFunc 1, then AG_BpInfo 11).
  MorvidHostBreakpoint* AddBreakpoint(uint16_t offset, uint32_t hitCount = 1, const char* commandLine = nullptr,
                                      uint32_t kind = kKindExecution);
  // Gives every breakpoint back (AG_BpInfo 6) and empties the host's list.
  void RemoveBreakpoints();

  uint32_t Go() { return AG_GoStep(kGo, 0, nullptr); }
  uint32_t GoUntil(uint16_t offset) {
    uint32_t address = Code(offset);
    return AG_GoStep(kGoUntil, 0, &address);
  }

  TestHost host_;
  std::shared_ptr<simice::SimulatedIce> ice_;
  // Each record on its own (packed records must not sit at odd offsets of an array).
  std::deque<std::unique_ptr<MorvidHostBreakpoint>> breakpoints_;
  std::deque<uint32_t> breakpointAddresses_;
};

// The host's second thread. The host runs a go on the thread that owns its
// window (the driver sends its output texts to that window, which on Windows
// only that thread can answer) and stops or shuts down from another one.
// `action` runs on the second thread; the caller runs the go and then calls
// GoReturned. Should the go not return within kPatience of `action`, the
// second thread shuts the driver down to end it and Rescued() says so.
class SecondThread {
 public:
  explicit SecondThread(std::function<void()> action);
  ~SecondThread();
  SecondThread(const SecondThread&) = delete;
  SecondThread& operator=(const SecondThread&) = delete;

  void GoReturned();
  // Waits for the second thread to finish; true when it had to shut down.
  bool Rescued();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool goReturned_ = false;
  bool rescued_ = false;
  std::thread thread_;
};

// Control commands (halt, go, step, ...) with this code in the ICE's log.
std::size_t CountControl(simice::SimulatedIce& ice, uint8_t code);

// The last `count` commands of the ICE's log, one line each (for failure messages).
std::string DescribeCommands(simice::SimulatedIce& ice, std::size_t count);

// Polls `condition` until it holds or kPatience has passed.
bool WaitUntil(const std::function<bool()>& condition);

}  // namespace morvid::test::session
