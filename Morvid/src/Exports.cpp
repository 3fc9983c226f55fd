// The twelve exported functions: guards, dispatch, and the closing
// NotifyTermination. No exception ever leaves an export: a failure inside
// answers as the function's refusal would.
#include "morvid_exports.h"

#include "Breakpoints.h"
#include "Capabilities.h"
#include "CoreState.h"
#include "DriverInit.h"
#include "HostLink.h"
#include "MemoryAccess.h"
#include "Registers.h"
#include "RunControl.h"
#include "SerialHistory.h"

namespace {

using morvid::Core;
using morvid::CoreState;

// The guard of the memory and register exports.
bool RefusedWhileRunning(uint32_t featureBit) {
  const CoreState& core = Core();
  return core.terminated.load() || (core.targetRunning.load() && !core.Feature(featureBit));
}

// Runs `body` and then NotifyTermination; `fallback` if anything throws.
template <typename Result, typename Body>
Result Guarded(Result fallback, bool notify, Body&& body) {
  Result result = fallback;
  try {
    result = body();
  } catch (...) {
    result = fallback;
  }
  if (notify) {
    try {
      morvid::NotifyTermination();
    } catch (...) {
    }
  }
  return result;
}

}  // namespace

extern "C" {

uint32_t AG_Init(uint16_t code, void* argument) {
  return Guarded<uint32_t>(0, true, [&] { return morvid::InitDispatch(code, argument); });
}

uint16_t AG_MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count) {
  if (RefusedWhileRunning(morvid::kFeatureMemoryWhileRunning)) return 1;
  if (Core().host.window.load() == nullptr) return 0;
  return Guarded<uint16_t>(2, true, [&] { return morvid::MemAcc(code, buffer, record, count); });
}

uint16_t AG_MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record) {
  if (RefusedWhileRunning(morvid::kFeatureMemoryWhileRunning)) return 1;
  return Guarded<uint16_t>(0, true, [&] { return morvid::MemAtt(code, attribute, record); });
}

uint32_t AG_RegAcc(uint16_t code, uint32_t number, void* value) {
  if (RefusedWhileRunning(morvid::kFeatureRegistersWhileRunning)) return 1;
  return Guarded<uint32_t>(0, true, [&] { return morvid::RegAcc(code, number, value); });
}

uint32_t AG_AllReg(uint16_t code, void*) {
  if (RefusedWhileRunning(morvid::kFeatureRegistersWhileRunning)) return 1;
  return Guarded<uint32_t>(0, true, [&] { return morvid::AllReg(code); });
}

uint32_t AG_BpInfo(uint16_t code, uint32_t* address) {
  if (Core().terminated.load()) return 0;
  // BpInfo sends the termination notice itself at the end of its answer; an
  // address without an attribute word is answered at once, without it.
  return Guarded<uint32_t>(0, false, [&] { return morvid::BpInfo(code, address); });
}

MorvidHostBreakpoint* AG_BreakFunc(uint16_t code, uint16_t, uint32_t* address, MorvidHostBreakpoint* breakpoint) {
  if (Core().terminated.load()) return nullptr;
  return Guarded<MorvidHostBreakpoint*>(nullptr, false,
                                        [&] { return morvid::BreakFunc(code, address, breakpoint); });
}

uint32_t AG_GoStep(uint16_t code, uint32_t count, uint32_t* address) {
  CoreState& core = Core();
  // Counted before the test, so a shutdown cannot slip between the test and
  // the count and release the ICE under a go that is just starting.
  core.busyCalls.fetch_add(1);
  if (core.terminated.load() || core.closing.load()) {
    core.busyCalls.fetch_sub(1);
    return 0;
  }
  const uint32_t result = Guarded<uint32_t>(0, false, [&] { return morvid::GoStep(code, count, address); });
  core.busyCalls.fetch_sub(1);
  return result;
}

uint32_t AG_Serial(uint16_t code, uint32_t value1, uint32_t value2, uint32_t value3) {
  if (Core().terminated.load()) return 0;
  return Guarded<uint32_t>(0, false, [&] { return morvid::Serial(code, value1, value2, value3); });
}

int32_t AG_HistFunc(int32_t code, int32_t index, int32_t direction) {
  if (Core().terminated.load()) return 0;
  return Guarded<int32_t>(0, false, [&] { return morvid::HistFunc(code, index, direction); });
}

uint32_t DllUv3Cap(uint32_t code, MorvidSetupRequest* request) {
  return Guarded<uint32_t>(0, false, [&] { return morvid::CapabilityDispatch(code, request); });
}

uint32_t EnumUv351(MorvidProjectRecord* record, uint32_t code) {
  return Guarded<uint32_t>(0, false, [&] { return morvid::PrepareProject(record, code); });
}

}  // extern "C"
