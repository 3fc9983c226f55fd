// The soak's command line.
#pragma once
#include <cstdint>
#include <string>

namespace morvid::soak {

// What a cycle leaves behind on purpose, to show that the soak notices.
enum class DeliberateLeak { kNone, kDescriptor, kTemporaryFile };

struct SoakOptions {
  uint64_t cycles = 2000;
  double faultFraction = 0.2;    // share of cycles that get one fault
  uint64_t seed = 0;             // 0: drawn at start (and printed)
  uint64_t baselineCycle = 100;  // the figures at its end are what the end must equal
  // Resident memory may grow this much from the baseline to the end. Off
  // (0) by default in a sanitizer build, whose shadow memory and quarantine
  // say nothing about the driver.
  uint64_t rssGrowthLimitKb = 0;
  uint32_t cycleTimeoutSeconds = 60;  // a cycle running longer is a hang
  std::string hexPath;                // the program every cycle downloads
  std::string chip = "TK7325";
  uint16_t breakAddress = 0;  // a code address the program passes in its loop
  std::string workDir;        // empty: a fresh folder under the system's temporary folder
  bool keepWorkDir = false;
  std::string jsonPath;  // also write the report as one JSON object here
  bool verbose = false;
  bool realWaits = false;  // keep the driver's pauses for a real ICE
  DeliberateLeak leak = DeliberateLeak::kNone;
};

struct ParsedOptions {
  bool ok = false;
  bool help = false;
  std::string error;
  SoakOptions options;
};

ParsedOptions ParseOptions(int argc, char** argv, const SoakOptions& defaults);
std::string Usage(const SoakOptions& defaults);

}  // namespace morvid::soak
