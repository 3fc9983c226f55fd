#include "RunControl.h"

#include "Breakpoints.h"
#include "CoreState.h"
#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "Registers.h"
#include "kvcomm/KVCommInterface.h"

namespace morvid {
namespace {

constexpr uint32_t kNoRunTo = 0xFFFFFFFFu;

bool StepOnce() { return IceLink().Step() == 0; }

void InvalidateAfterRun() {
  InvalidateRegisters();
  Cache().CacheInvalidate(0xF3000000u, 256);
  Cache().CacheInvalidate(0x01000000u, 0x8000);
}

// The run loop's own breakpoint record for a run-to address. It never joins
// the host's list; every exit of the loop disarms it and frees its slot.
class TemporaryBreakpoint {
 public:
  ~TemporaryBreakpoint() { Release(); }

  MorvidHostBreakpoint* Arm(uint32_t until) {
    record_ = MorvidHostBreakpoint{};
    record_.flags = kBreakpointEnabled;  // kind 0
    record_.hitCount = 1;
    record_.temporary = 1;
    record_.address = until;
    return &record_;
  }
  bool Enabled() const { return (record_.flags & kBreakpointEnabled) != 0; }
  void Disable() { record_.flags &= ~kBreakpointEnabled; }

  // Disarms it (when armed) and gives its slot back. With the ICE already
  // released (shutdown during a go) only the slot table is updated.
  void Release() {
    if (!Enabled()) return;
    if (!Core().iceOpen.load()) {
      SlotForget(record_.address);
    } else if (SlotLookup(record_.address) != kSlotNone) {
      SetHwBreakpoint(false, &record_);
      SlotFree(record_.address);
    }
    if (CurrentBreakpoint() == &record_) SetCurrentBreakpoint(nullptr);
    Disable();
  }

 private:
  MorvidHostBreakpoint record_{};
};

// Steps the target off an enabled breakpoint it stands on, so the next go
// does not stop there at once. False when it stopped on another breakpoint.
bool StepOffBreakpoint() {
  if (!ExecBreakpointAt(LastPc())) return true;
  StepOnce();
  InvalidateAfterRun();
  SetLastPc(ReadPc());
  return !ExecBreakpointAt(LastPc());
}

void RunLoop(uint32_t until) {
  CoreState& core = Core();
  SetCurrentBreakpoint(nullptr);
  TemporaryBreakpoint temporary;
  struct ClearCurrent {
    ~ClearCurrent() { SetCurrentBreakpoint(nullptr); }
  } clearCurrentOnExit;

  if (core.stopRequest.exchange(false)) return;
  RecountBreakpoints();
  const bool stepping = ConditionalCount() != 0;
  if (stepping) {
    HostPrint("Application does not run in real time because of conditional breakpoint(s) !\n");
  } else {
    if (!StepOffBreakpoint()) return;
    if (InstallBreakpoints(true, until) == 0) {
      core.stopRequest.store(false);
      return;
    }
  }

  while (!core.stopRequest.load()) {
    if (ExecBreakpointAt(until) || stepping) {
      StepOnce();
      InvalidateAfterRun();
      SetLastPc(ReadPc());
      if (CheckBreakpointHit(LastPc()) == 1) break;
      if (ExecBreakpointAt(LastPc())) continue;
    }
    if (stepping) continue;

    // Every pass, not only the first: leave a breakpoint the target stands on
    // so a hit count counts real passes.
    if (!StepOffBreakpoint()) {
      if (CheckBreakpointHit(LastPc()) != 0) break;
      continue;
    }

    temporary.Disable();
    if (CurrentBreakpoint() == nullptr && until != kNoRunTo) {
      MorvidHostBreakpoint* record = temporary.Arm(until);
      SetCurrentBreakpoint(record);
      SlotAllocate(until);
      if (SetHwBreakpoint(true, record) == 0) return;
    }
    IceLink().Go();
    temporary.Release();
    // Shutdown releases the ICE to end a go: leave without further commands.
    if (core.terminated.load() || !core.iceOpen.load()) return;
    SetLastPc(ReadPc());
    if (CheckBreakpointHit(LastPc()) != 0) break;
  }
  InstallBreakpoints(false, until);
}

// Code 1 from a second thread while a go runs only asks the go to end: the go
// thread invalidates, refreshes and reports the PC itself.
uint32_t Stop() {
  CoreState& core = Core();
  core.stopRequest.store(true);
  if (core.targetRunning.load()) {
    return IceLink().Halt() == 0 ? 1 : 0;
  }
  InvalidateAfterRun();
  core.historyCount.store(0);
  return 1;
}

void BeginRun() {
  CoreState& core = Core();
  core.SetFeature(kFeatureMemoryWhileRunning, false);
  core.SetFeature(kFeatureRegistersWhileRunning, false);
  core.targetRunning.store(true);
}

void EndRun(bool registersAccessible) {
  CoreState& core = Core();
  core.stopRequest.store(false);
  InvalidateAfterRun();
  core.targetRunning.store(false);
  core.historyCount.store(0);
  core.SetFeature(kFeatureMemoryWhileRunning, true);
  if (registersAccessible) core.SetFeature(kFeatureRegistersWhileRunning, true);
}

uint32_t StepCount(uint32_t count) {
  CoreState& core = Core();
  BeginRun();
  while (count != 0 && !core.stopRequest.load()) {
    if (!StepOnce()) break;
    --count;
  }
  EndRun(false);
  return 0;
}

uint32_t Run(uint32_t until) {
  BeginRun();
  RunLoop(until);
  EndRun(true);
  return 0;
}

}  // namespace

uint32_t GoStep(uint16_t code, uint32_t count, uint32_t* address) {
  CoreState& core = Core();
  const bool goOnOtherThread = code == 1 && core.targetRunning.load();
  uint32_t result = 0;
  switch (code) {
    case 1:
      result = Stop();
      break;
    case 2:
      result = StepCount(count);
      break;
    case 3:
      result = Run(address != nullptr ? *address : kNoRunTo);
      break;
    case 4:
      result = Run(kNoRunTo);
      break;
    default:
      break;
  }
  if (core.terminated.load()) {
    NotifyTermination();
  } else if (!goOnOtherThread && core.iceOpen.load()) {
    RefreshRegisters();
    if (uint32_t* slot = core.host.pcSlot.load()) *slot = Registers().pc;
  }
  return result;
}

}  // namespace morvid
