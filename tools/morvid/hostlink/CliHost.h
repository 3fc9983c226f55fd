// The command-line host: registers itself with the driver as the debugger
// does (window record, message number, service callback, breakpoint list, PC
// slot), passes the driver's output-window text, message boxes and progress
// records up to its HostEvents, keeps the output text for the caller to
// judge, and offers the debugging operations on top of the exports.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostlink/DriverApi.h"
#include "hostlink/HostEvents.h"
#include "hostlink/MemorySpaces.h"
#include "hostlink/ProgramBlocks.h"
#include "morvid/platform/host_endpoint.h"
#include "morvid_host.h"
#include "morvid_records.h"

namespace morvid::host {

// Bits of the download option number the driver reads from the project's
// option string.
enum DownloadStep : uint32_t { kStepErase = 0x100, kStepProgram = 0x200, kStepVerify = 0x400 };
// Code reads served from the driver's cache with read-ahead: one ICE command
// brings 2 KB of code, so a read-back of the flash costs 16 commands per 32 KB.
constexpr uint32_t kOptionCacheCode = 0x004;

// The driver's answer to a new execution breakpoint.
enum class BreakAnswer {
  kGranted,
  kNoCode,      // no attribute word at the address: outside the code the driver maps
  kLimit,       // the four user breakpoints are taken (the driver showed its warning)
  kIceRefused,  // the ICE refused to arm it (the driver printed an error)
};

struct DownloadRequest {
  std::string hexPath;
  std::string chip;
  std::string projectFolder;
  uint32_t steps = kStepErase | kStepProgram | kStepVerify;
};

class CliHost {
 public:
  CliHost(DriverApi& api, HostEvents& events);
  ~CliHost();

  // The registration codes: window record, message number, service
  // callback, breakpoint list, PC slot.
  void Register();
  // Initialisation for debugging. False when the driver reports no ICE (its
  // register pane was not installed). May follow a Shutdown.
  bool Initialise();
  // EnumUv351 code 2 on the project folder: the chip options encoded, the
  // HEX file copied in as NAME.hex and the flash image NAME.bin written
  // beside it. No ICE is involved. False with `error` set.
  bool Prepare(const DownloadRequest& request, std::string* error);
  // What the debugger does for a download: EnumUv351 code 2 on a project
  // folder (chip options, flash image beside the HEX file), then AG_Init
  // 0x0313 (connect, check, erase) and 0x0314 (program, verify). `hexPath`
  // names an Intel HEX file, copied into the project folder as NAME.hex
  // (the flash image NAME.bin is written beside it). `steps` selects erase,
  // program and verify. False with `error` set.
  bool Download(const DownloadRequest& request, std::string* error);
  // The flash image the driver built at the last Prepare (what a download
  // programs, the configuration bytes included) and the program read from
  // the HEX file (which addresses it programs).
  const std::string& ImagePath() const { return imagePath_; }
  const ProgramBlocks& Program() const { return program_; }
  void Shutdown();
  // Resets the target (AG_Init 0x040D); false when the driver refuses.
  bool Reset();
  // Stops a go or step running on another thread; false (nothing sent)
  // when none runs. The driver keeps a stop that arrives between runs
  // pending, and the next step or go would end at once without running.
  bool Stop();
  bool SelectChip(const std::string& model);
  // The model SelectChip named; empty when none was.
  const std::string& Chip() const { return chip_; }

  uint32_t FeatureFlags();
  // Links a new enabled execution breakpoint into the host list and asks the
  // driver for a slot (AG_BreakFunc 1, AG_BpInfo 11). A breakpoint the
  // driver does not grant leaves the list again, its slot given back.
  BreakAnswer AddBreakpoint(uint16_t address, uint32_t hitCount, const std::string& commandLine);
  // Kills the breakpoint at the address as the debugger does (AG_BreakFunc
  // 2: its slot is freed and disarmed) and unlinks it from the host list.
  // False when the list holds none there.
  bool RemoveBreakpoint(uint16_t address);
  // The passes the breakpoint at the address still lets go by plus one (the
  // driver counts them down in its record); 0 when the list holds none.
  uint32_t HitsLeft(uint16_t address) const;
  // Runs the target: until an address (or any breakpoint), or steps.
  void Go();
  void GoUntil(uint16_t address);
  void Step(uint32_t count);
  // Whether Stop ended the last go or step.
  bool LastRunStopped() const { return lastRunStopped_; }
  uint16_t Pc() const { return static_cast<uint16_t>(pcSlot_ & 0xFFFF); }
  // The register pane's items after a refresh, as "name=value".
  std::vector<std::string> Registers();
  bool ReadMemory(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes);
  bool WriteMemory(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes);
  // The driver asked the host to end debugging (link lost or shutdown).
  bool Ended() const { return ended_.load(); }
  // Everything the driver wrote to the output window so far.
  const std::string& Transcript() const { return transcript_; }
  uint32_t ErrorBoxes() const { return errorBoxes_; }

 private:
  static intptr_t Send(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static int Post(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static int Box(void* context, const char* text, const char* caption, uint32_t style);
  static intptr_t Service(uint32_t service, void* data);
  void ShowProgress(const MorvidProgress& progress);
  // AG_GoStep with `code`, marked as a run in flight for Stop.
  void Run(uint16_t code, uint32_t count, uint32_t* address);
  void Unlink(MorvidHostBreakpoint* record);

  DriverApi& api_;
  HostEvents& events_;
  std::string transcript_;
  MorvidHostInterface window_{};
  std::unique_ptr<platform::HostEndpoint> endpoint_;  // after window_: it refers to it
  MorvidHostBreakpoint* breakpoints_ = nullptr;
  // One allocation per record: the records are packed, so in an array every
  // other one would hold its next pointer at a misaligned address.
  std::deque<std::unique_ptr<MorvidHostBreakpoint>> records_;
  std::deque<std::string> commandLines_;
  uint32_t pcSlot_ = 0;
  std::atomic<bool> ended_{false};
  MorvidRegisterPaneDefinition* pane_ = nullptr;
  ProgramBlocks program_;
  std::unique_ptr<MorvidProjectRecord> project_;  // kept: shutdown writes the options into it
  std::string projectFolder_;
  std::string imagePath_;
  uint32_t errorBoxes_ = 0;
  std::string chip_;
  // A go or step in flight, and whether Stop reached it.
  std::mutex runLock_;
  bool running_ = false;
  bool stopSent_ = false;
  bool lastRunStopped_ = false;
};

}  // namespace morvid::host
