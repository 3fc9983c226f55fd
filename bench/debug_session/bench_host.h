// A debugging session for benchmarks: one simulated TK7325 without latency
// whose flash holds the end-to-end session program (or another) and a three-instruction
// loop at kLoop, and a minimal host
// registered through the exports the way a debugger registers (window,
// message number, service callback, breakpoint list, PC slot).
//
// The driver's state is process-wide: one BenchSession at a time.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "morvid_exports.h"
#include "morvid_host.h"
#include "simice/simice.h"

namespace morvid::bench {

// Addresses of the session program (tests/debug_session/programs/session.c).
constexpr uint16_t kTick = 0x0400;
constexpr uint16_t kSpin = 0x0500;  // an endless one-instruction loop (sjmp to itself)
// A loop the session adds where the program has no code: nop, nop, sjmp back.
constexpr uint16_t kLoop = 0x0600;
constexpr uint16_t kLoopSecond = 0x0601;  // its second instruction

constexpr uint32_t kCodeSpace = 0xFF000000u;
constexpr uint32_t kDataSpace = 0xF0000000u;
constexpr uint32_t kXdataSpace = 0x01000000u;

// AG_RegAcc register number of the accumulator.
constexpr uint32_t kRegisterAcc = 0x14;

// AG_GoStep codes.
constexpr uint16_t kGoStep = 2;
constexpr uint16_t kGo = 4;

// Host breakpoint kinds (flag bits 0-3).
constexpr uint32_t kKindExecution = 0;
constexpr uint32_t kKindConditional = 1;

class BenchSession {
 public:
  // `program`: the Intel HEX file in the target's flash.
  explicit BenchSession(const std::string& program = BENCH_SESSION_PROGRAM);
  ~BenchSession();
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  // Empty when the session is ready, otherwise why it is not.
  const std::string& Error() const { return error_; }
  simice::SimulatedIce& Ice() { return *ice_; }

  // AG_MemAcc read (code 1); the driver's status.
  uint16_t Read(uint32_t address, uint8_t* bytes, uint32_t count);
  // Places the target's PC, under the ICE's lock (no ICE command).
  void SetTargetPc(uint16_t pc);
  // The PC the driver reported in the host's PC slot after the last run.
  uint16_t Pc() const { return static_cast<uint16_t>(pcSlot_ & 0xFFFF); }

  // An enabled breakpoint appended to the host's list and granted a slot the
  // way the host asks (AG_BreakFunc 1, then AG_BpInfo 11).
  MorvidHostBreakpoint* AddBreakpoint(uint16_t offset, uint32_t kind, uint32_t hitCount = 1);
  // Kills the breakpoint (AG_BpInfo 10) and takes it off the host's list.
  void KillBreakpoint(MorvidHostBreakpoint* record);

 private:
  static intptr_t Service(uint32_t service, void* data);

  std::string error_;
  std::shared_ptr<simice::SimulatedIce> ice_;
  MorvidHostInterface window_{};
  MorvidHostBreakpoint* breakpointHead_ = nullptr;
  uint32_t pcSlot_ = 0;
  MorvidRegisterPaneDefinition* pane_ = nullptr;
  // Each record on its own: packed records must not sit at odd offsets of an array.
  std::deque<std::unique_ptr<MorvidHostBreakpoint>> breakpoints_;
};

}  // namespace morvid::bench
