// One download-and-debug cycle as the IDE runs it through the driver's
// exports (a fresh host registration, the download, the debug session's
// reads, writes, breakpoint, run and stop, the shutdown), with at most one
// fault injected into the simulated ICE at a chosen command, and its
// outcome judged:
//   - a cycle without a fault must succeed with the right data;
//   - a faulted cycle must succeed with the right data, or fail in a way the
//     host is told of: an export's failure status, an error line or box of
//     the driver, or the end of debugging it asks for;
//   - wrong data, a failure nobody reports, or a lost ICE that a later step
//     of the cycle does not notice is unexpected.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "hostlink/DriverApi.h"
#include "simice/simulated_ice.h"

namespace morvid::soak {

enum class FaultType { kNone, kUnplug, kRefused, kShortTransfer };
const char* FaultName(FaultType type);

struct FaultPlan {
  FaultType type = FaultType::kNone;
  uint32_t command = 0;   // 1: the cycle's first ICE command
  uint32_t residual = 0;  // kShortTransfer: bytes the data phase moves less
};

enum class Verdict {
  kSucceeded,         // every step succeeded with the right data
  kFailedAsExpected,  // a faulted cycle failed and the host was told
  kUnexpected,
};

struct CycleResult {
  Verdict verdict = Verdict::kSucceeded;
  bool faultFired = false;
  std::string step;  // the step that failed or went wrong
  std::string detail;
  uint64_t commands = 0;  // ICE commands the cycle sent
};

struct CycleSetup {
  host::DriverApi* api = nullptr;
  std::shared_ptr<simice::SimulatedIce> ice;
  std::string hexPath;
  std::string chip;
  std::string projectFolder;
  uint16_t breakAddress = 0;
};

// Runs the cycle; `random` supplies the bytes it writes. The ICE is back on
// the bus and without pending faults afterwards.
CycleResult RunCycle(const CycleSetup& setup, const FaultPlan& plan, std::mt19937_64& random);

}  // namespace morvid::soak
