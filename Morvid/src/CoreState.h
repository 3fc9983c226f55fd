// The driver core's process-wide state: the host's registrations and the run
// flags every export consults. One instance per loaded library (Core()).
//
// The flags are shared between the host's calling thread and a second thread
// that may call the stop and shutdown codes while a go runs, so every one of
// them is atomic; nothing here is guarded by a lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

// FeatureFlags bits; the host's query 0x0200 + n answers bit n - 1. Bits 0
// and 1 gate the memory and register exports while the target runs. Bits 2
// to 6 only answer the host's queries 0x0203 to 0x0207, whose meaning is the
// host's: initialisation answers 0 to the first three and 1 to the last two.
enum : uint32_t {
  kFeatureMemoryWhileRunning = 1u << 0,
  kFeatureRegistersWhileRunning = 1u << 1,
  kFeatureAnswer0203 = 1u << 2,
  kFeatureAnswer0204 = 1u << 3,
  kFeatureAnswer0205 = 1u << 4,
  kFeatureAnswer0206 = 1u << 5,
  kFeatureAnswer0207 = 1u << 6,
};

// The host's registrations, set only by AG_Init codes of the 0x0300 group.
struct HostRegistrations {
  std::atomic<void*> window{nullptr};
  std::atomic<uint32_t> messageId{0};
  std::atomic<MorvidHostCallback> callback{nullptr};
  std::atomic<void**> activeDialogSlot{nullptr};
  std::atomic<MorvidHostBreakpoint**> breakpointListHead{nullptr};
  std::atomic<uint32_t*> pcSlot{nullptr};
};

struct CoreState {
  HostRegistrations host;
  std::atomic<uint32_t> featureFlags{0};
  std::atomic<bool> terminated{false};
  std::atomic<bool> iceOpen{false};
  std::atomic<bool> targetRunning{false};
  std::atomic<bool> stopRequest{false};
  // Set by shutdown before it releases the ICE, cleared by initialisation: a
  // go still running then leaves without further ICE commands or messages.
  std::atomic<bool> closing{false};
  std::atomic<int32_t> busyCalls{0};
  std::atomic<int32_t> historyCount{0};
  // The project record EnumUv351 code 2 handed over; shutdown writes the
  // option string back into it.
  std::atomic<MorvidProjectRecord*> projectRecord{nullptr};

  bool Feature(uint32_t bit) const { return (featureFlags.load() & bit) != 0; }
  void SetFeature(uint32_t bit, bool on) {
    if (on) {
      featureFlags.fetch_or(bit);
    } else {
      featureFlags.fetch_and(~bit);
    }
  }
};

CoreState& Core();

}  // namespace morvid
