// The simulated ICEs of a process: created from the MORVID_SIM environment
// variable or by tests, plugged in below the driver behind the same
// pass-through port as a real disk. Each ICE is listed at every enumeration
// by a registered device source (SCSI identity "DEVERUR" / "USB-MSDC_DISK_A",
// its 16-character serial number, node path "morvid-sim:<id>"), which also
// opens every "morvid-sim:" path.
//
// MORVID_SIM: a comma-separated list of key=value options, or "1" alone for
// one ICE with the defaults; unset, empty or "0" means no simulated ICE.
//   count=N              ICEs, 1-32 (default 1)
//   chip=NAME            chip model, e.g. TK7325 (default), TK2410, TK9121
//   boot=0|1             start in boot mode (default 0)
//   flash=PATH           Intel HEX file preloaded into the target's flash
//   latency_us=N         delay per command, 0-1000000 (default 0)
//   sector_latency_us=N  delay per 512-byte sector of data, 0-1000000 (default 0)
//   quantum=N            instructions run per status poll of a go, 1-10000000 (default 10000)
//   id=N                 number of the first ICE, 1-999999999: serial numbers
//                        SIMICE<N as 10 digits>, N+1, ... (default: after the
//                        highest number used so far, 1 at first)
//   store=DIR            keep each ICE's flash and installed firmware in files
//                        of DIR named by its serial number (IceStore); an ICE
//                        whose store holds a valid firmware starts in firmware
//                        mode even with boot=1
//   unplug_after=N       the ICE leaves the bus after answering N commands,
//                        1-4000000000 (default: never)
// A malformed value is refused with a message naming the item; nothing is
// installed then, nor when a store file cannot be used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simice/simulated_ice.h"

namespace simice {

constexpr const char* kEnvironmentVariable = "MORVID_SIM";
constexpr const char* kNodePathPrefix = "morvid-sim:";
constexpr const char* kScsiVendor = "DEVERUR";
constexpr const char* kScsiProduct = "USB-MSDC_DISK_A";
constexpr std::uint32_t kMaxIceCount = 32;

struct SimRequest {
  bool enabled = false;  // false: the text asks for no ICE
  std::uint32_t count = 1;
  std::uint32_t firstId = 0;  // 0: the next free number
  std::string chip = "TK7325";
  std::string flashPath;
  IceOptions ice;  // chipCode resolved from `chip`; flash loaded at install
};

struct SimRequestParse {
  bool ok = false;
  std::string error;  // "MORVID_SIM: ..." when !ok
  SimRequest request;
};

// Parses the text of MORVID_SIM (no file is read).
SimRequestParse ParseSimRequest(std::string_view text);

struct InstallResult {
  bool ok = false;
  std::string error;
  std::size_t iceCount = 0;  // ICEs installed by this call
};

// Parses the text, loads the flash file and installs the ICEs.
InstallResult InstallFromText(std::string_view text);

// Installs what MORVID_SIM asks for, once per process: later calls return the
// first call's result (until UninstallAll). An error is also written to the
// standard error stream and the debug output.
InstallResult InstallFromEnvironment();

// Creates `count` ICEs with `options`, plugged in; they appear at the next
// enumeration after those already installed. Their numbers start at
// `firstId` (0: after the highest number used so far). Empty, with the
// reason in *error when given, for an unknown chip code, a number already in
// use, or a store (options.storeDir) that cannot be used; nothing is
// installed then.
std::vector<std::shared_ptr<SimulatedIce>> CreateIces(std::size_t count, const IceOptions& options,
                                                      std::uint32_t firstId = 0, std::string* error = nullptr);

std::size_t IceCount();
std::shared_ptr<SimulatedIce> IceAt(std::size_t index);  // null when out of range

// Removes every ICE (ports still open on them fail as unplugged disks do) and
// their device source; InstallFromEnvironment may install again afterwards.
void UninstallAll();

// The flash image of a HEX file for `model`: zero-filled to the flash size,
// the HEX data at their addresses. False with a message on failure.
bool LoadFlashImage(const std::string& path, const SimChipModel& model, std::vector<std::uint8_t>* image,
                    std::string* error);

}  // namespace simice
