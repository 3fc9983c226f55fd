// A source of devices: the OS's USB disks (Windows setup and registry facts,
// Linux sysfs) or a component that adds devices of its own (the simulated
// ICE). A source both lists its devices and opens them, so a component that
// brings devices registers once, here. The enumerator asks the OS source
// first, then every registered extra source in registration order, and
// appends their records in that order; opening asks the extra sources first
// and leaves every path none of them owns to the OS.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvusb/KVEnumerationFilter.h"
#include "kvusb/KVUsbDeviceInfo.h"
#include "morvid/platform/scsi_port.h"

namespace kvusb {

class I_KVDeviceSource {
 public:
  virtual ~I_KVDeviceSource() = default;
  // Appends one record per device the source sees now. False when the source
  // could not list its devices at all (no device list). An error met on the
  // way (the OS error of a device query, kResultConfigFlags) goes to
  // *lastError; devices it concerns yield no record. The identity check is
  // the agent's, not the source's: records of other disks may be appended.
  virtual bool CollectDevices(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                              uint32_t* lastError) = 0;
  // Opens the device at `path` (a record's node or volume path) when the path
  // names one of this source's devices: true, with *port the open port, or
  // null and *osError set when it cannot be opened (that answer is final).
  // False when the path is not this source's; the paths no source claims
  // are the OS's disks, opened through its pass-through backend.
  virtual bool OpenDevice(const std::string& path, std::unique_ptr<morvid::platform::ScsiPort>* port,
                          uint32_t* osError) {
    (void)path;
    (void)port;
    (void)osError;
    return false;
  }
};

// Extra sources. The source must stay alive until it is unregistered;
// unregistering waits for a collection in progress on another thread, so the
// source may be destroyed right after. A source must not register or
// unregister from inside CollectDevices. Registering twice has no effect.
void RegisterExtraDeviceSource(I_KVDeviceSource* source);
void UnregisterExtraDeviceSource(I_KVDeviceSource* source);

// Calls CollectDevices of every registered extra source, in registration
// order, under the registry's lock. False when one of them failed; the others
// are still asked.
bool CollectFromExtraSources(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                             uint32_t* lastError);

// The pass-through port of the device at `path`: the registered extra source
// that owns the path opens it, else the OS. Null with *osError set on failure.
std::unique_ptr<morvid::platform::ScsiPort> OpenDevicePort(const std::string& path, uint32_t* osError);

// The OS's own source; the build links the one of its OS.
std::unique_ptr<I_KVDeviceSource> CreateOsDeviceSource();

}  // namespace kvusb
