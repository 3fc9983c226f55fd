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

// The run cannot go on: the ICE is being released or is gone.
bool RunAbandoned() {
  const CoreState& core = Core();
  return core.terminated.load() || core.closing.load();
}

constexpr uint32_t kInternalRamBytes = 0x100;
constexpr uint32_t kXdataBytes = 0x8000;

// Whether the ICE carried out a step or go. A link-level failure ends
// debugging (reported once); any other failure leaves that to the caller.
bool Carried(kvusb::KVResult result) {
  if (kvcomm::IsLinkLost(result)) ReportLostLink(result, 0);
  return result == kvusb::kResultOk;
}

bool StepOnce() { return Carried(IceLink().Step()); }

void InvalidateAfterRun() {
  InvalidateRegisters();
  Cache().CacheInvalidate(SpaceAddress(MORVID_SPACE_IDATA), kInternalRamBytes);
  Cache().CacheInvalidate(SpaceAddress(MORVID_SPACE_XDATA), kXdataBytes);
}

// The run loop's own breakpoint record for a run-to address. It never joins
// the host's list; every exit of the loop disarms it and frees its slot.
class TemporaryBreakpoint {
 public:
  ~TemporaryBreakpoint() { Release(); }

  // Takes a slot for `until` and arms it; false when the ICE refused (the
  // refusal has been reported).
  bool Arm(uint32_t until) {
    record_ = MorvidHostBreakpoint{};
    record_.flags = kBreakpointEnabled;  // kind 0
    record_.hitCount = 1;
    record_.temporary = 1;
    record_.address = until;
    SetCurrentBreakpoint(&record_);
    SlotAllocate(until);
    armed_ = SetHwBreakpoint(true, &record_) != 0;
    return armed_;
  }
  bool Enabled() const { return (record_.flags & kBreakpointEnabled) != 0; }
  void Disable() { record_.flags &= ~kBreakpointEnabled; }

  // Disarms it when it was armed and gives its slot back. A breakpoint the
  // ICE never took, or an ICE being released, only frees the slot entry.
  void Release() {
    if (!Enabled()) return;
    if (armed_ && !RunAbandoned()) {
      SetHwBreakpoint(false, &record_);
      SlotFree(record_.address);
    } else {
      SlotForget(record_.address);
    }
    if (CurrentBreakpoint() == &record_) SetCurrentBreakpoint(nullptr);
    armed_ = false;
    Disable();
  }

 private:
  MorvidHostBreakpoint record_{};
  bool armed_ = false;
};

// Steps the target off an enabled breakpoint it stands on, so the next go
// does not stop there at once. False when it landed on another breakpoint,
// or the link was lost on the step (the run is then abandoned).
bool StepOffBreakpoint() {
  if (!ExecBreakpointAt(LastPc())) return true;
  StepOnce();
  if (RunAbandoned()) return false;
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
      if (RunAbandoned()) return;
      InvalidateAfterRun();
      SetLastPc(ReadPc());
      if (CheckBreakpointHit(LastPc()) == 1) break;
      if (ExecBreakpointAt(LastPc())) continue;
    }
    if (stepping) continue;

    // Every pass, not only the first: leave a breakpoint the target stands on
    // so a hit count counts real passes.
    if (!StepOffBreakpoint()) {
      if (RunAbandoned()) return;
      if (CheckBreakpointHit(LastPc()) != 0) break;
      continue;
    }

    temporary.Disable();
    if (CurrentBreakpoint() == nullptr && until != kNoRunTo) {
      if (!temporary.Arm(until)) return;
    }
    const kvusb::KVResult ran = IceLink().Go([&core] { return core.stopRequest.load(); });
    // Shutdown releases the ICE to end a go: leave without further commands.
    if (RunAbandoned()) return;
    if (!Carried(ran)) {
      if (RunAbandoned()) return;  // the link was lost: reported, nothing more to send
      // The ICE refused the go or a status poll: the target may still run.
      // It is halted, and the run ends as a stop from the host would.
      IceLink().Halt();
      temporary.Release();
      break;
    }
    temporary.Release();
    SetLastPc(ReadPc());
    if (CheckBreakpointHit(LastPc()) != 0) break;
  }
  InstallBreakpoints(false, until);
}

// Code 1 from a second thread while a go runs only asks the go to end: the go
// thread invalidates, refreshes and reports the PC itself.
uint32_t StopRunning() {
  Core().stopRequest.store(true);
  return IceLink().Halt() == 0 ? 1 : 0;
}

uint32_t StopIdle() {
  CoreState& core = Core();
  core.stopRequest.store(true);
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
  // This call is counted in BusyCalls; another one in progress is a go or
  // step running on another thread.
  const bool otherRunActive = core.busyCalls.load() > 1;
  if (code == 1 && otherRunActive) return StopRunning();

  uint32_t result = 0;
  switch (code) {
    case 1:
      result = StopIdle();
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
  if (!core.terminated.load() && !core.closing.load()) {
    RefreshRegisters();
    if (uint32_t* slot = core.host.pcSlot.load()) *slot = Registers().pc;
  }
  // A lost link, found by the run or by the refresh, ends debugging now.
  if (core.terminated.load()) NotifyTermination();
  return result;
}

}  // namespace morvid
