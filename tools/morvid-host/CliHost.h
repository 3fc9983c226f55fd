// The command-line host: registers itself with the driver as the debugger
// does (window record, message number, service callback, breakpoint list, PC
// slot), prints the driver's output-window text, answers message boxes, and
// offers a small set of debugging operations on top of the exports.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "DriverApi.h"
#include "morvid_host.h"

namespace morvid::host {

struct MemorySpace {
  const char* name;
  uint8_t space;
};
// "code", "data", "idata", "xdata", "pdata" (and their space bytes).
bool ParseSpace(const std::string& name, uint8_t* space);
const char* SpaceName(uint8_t space);

class CliHost {
 public:
  explicit CliHost(DriverApi& api);
  ~CliHost();

  // Registration codes, then initialisation. False when the driver reports
  // no ICE (its register pane was not installed).
  bool Initialise();
  void Shutdown();
  bool SelectChip(const std::string& model);

  uint32_t FeatureFlags();
  bool AddBreakpoint(uint16_t address, uint32_t hitCount, const std::string& commandLine);
  // Runs the target: until an address (or any breakpoint), or steps.
  void Go();
  void GoUntil(uint16_t address);
  void Step(uint32_t count);
  uint16_t Pc() const { return static_cast<uint16_t>(pcSlot_ & 0xFFFF); }
  // The register pane's items after a refresh, as "name=value".
  std::vector<std::string> Registers();
  bool ReadMemory(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes);
  bool WriteMemory(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes);
  // The driver asked the host to end debugging (link lost or shutdown).
  bool Ended() const { return ended_.load(); }

 private:
  static intptr_t Send(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static int Post(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static int Box(void* context, const char* text, const char* caption, uint32_t style);
  static intptr_t Service(uint32_t service, void* data);

  DriverApi& api_;
  MorvidHostInterface window_{};
  MorvidHostBreakpoint* breakpoints_ = nullptr;
  std::deque<MorvidHostBreakpoint> records_;
  std::deque<std::string> commandLines_;
  uint32_t pcSlot_ = 0;
  std::atomic<bool> ended_{false};
  MorvidRegisterPaneDefinition* pane_ = nullptr;
};

}  // namespace morvid::host
