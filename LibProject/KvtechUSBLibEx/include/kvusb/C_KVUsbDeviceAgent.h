// The device agent: the list of device contexts kept across re-enumerations,
// under one process-wide re-entrant lock shared by every agent.
//
// A context holds one reference to its device and a present mark. A new
// enumeration keeps the context (and so the device object) of every device
// still attached, drops the contexts of devices no longer found and appends
// new devices at the end, so indices of devices found earlier only shrink.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvusb/C_KVUsbDeviceEnumerator.h"
#include "kvusb/I_KVMassStorageDevice.h"
#include "kvusb/KVEnumerationFilter.h"
#include "kvusb/KVResult.h"
#include "kvusb/KVUsbDeviceInfo.h"

namespace kvusb {

// The process-wide agent lock: constructing the guard enters it, destroying
// it leaves it. Re-entrant for the holding thread.
class C_KVUsbDeviceAgentThreadLock {
 public:
  C_KVUsbDeviceAgentThreadLock();
  ~C_KVUsbDeviceAgentThreadLock();
  C_KVUsbDeviceAgentThreadLock(const C_KVUsbDeviceAgentThreadLock&) = delete;
  C_KVUsbDeviceAgentThreadLock& operator=(const C_KVUsbDeviceAgentThreadLock&) = delete;
};

struct tagKVUsbDeviceContext {
  I_KVMassStorageDevice* device = nullptr;  // one reference held by the context
  uint32_t present = 0;                     // 1 = found by the latest enumeration
};

class I_KVUsbDeviceAgent {
 public:
  virtual ~I_KVUsbDeviceAgent() = default;
  // 0, or the enumerator's last error; kResultNoMassStorage when the pass
  // could not start; kResultNoEnumerator for a filter kind without one.
  virtual KVResult Enumerate(const tagKVMassStorageFilter& filter) = 0;
  virtual int GetDeviceCount() = 0;
  // The record of device `index`, valid while its context lives (hold the
  // agent lock across the call and the use); null when out of range.
  virtual const I_KVUsbDeviceInfo* GetDeviceInfo(int index) = 0;
  // Index of the first device whose serial number equals `name` ignoring case, or -1.
  virtual int FindDeviceByName(const char* name) = 0;
  // Hands out device `index` with one more reference, opened first when
  // `open` is set (a failed open returns its result). kResultInvalidArgument
  // for an index out of range.
  virtual KVResult GetDevice(int index, bool open, I_KVMassStorageDevice** device) = 0;
  // Hands the switch and folder (null: "C:\") to every device's log and keeps
  // them for devices found later; kResultLogRefused when a device refuses.
  virtual KVResult SetLogOption(int logSwitch, const char* folder) = 0;
};

class C_KVUsbDeviceAgent : public I_KVUsbDeviceAgent {
 public:
  C_KVUsbDeviceAgent() = default;
  ~C_KVUsbDeviceAgent() override;
  C_KVUsbDeviceAgent(const C_KVUsbDeviceAgent&) = delete;
  C_KVUsbDeviceAgent& operator=(const C_KVUsbDeviceAgent&) = delete;

  KVResult Enumerate(const tagKVMassStorageFilter& filter) override;
  int GetDeviceCount() override;
  const I_KVUsbDeviceInfo* GetDeviceInfo(int index) override;
  int FindDeviceByName(const char* name) override;
  KVResult GetDevice(int index, bool open, I_KVMassStorageDevice** device) override;
  KVResult SetLogOption(int logSwitch, const char* folder) override;

 protected:
  // Null when the kind has no enumerator.
  virtual std::unique_ptr<C_KVUsbDeviceEnumerator> CreateEnumerator(uint32_t kind) = 0;
  // A new device object with one reference, or null.
  virtual I_KVMassStorageDevice* CreateDevice(const C_KVUsbDeviceInfo& info) = 0;
  void ReleaseAllContexts();
  void RemoveAbsentContexts();

 private:
  // Index of the last context whose device's serial equals `serial` ignoring case, or -1.
  int FindContextFromEnd(const char* serial) const;
  void TakeRecord(const C_KVUsbDeviceInfo& record, const tagKVMassStorageFilter& filter);

  std::vector<std::unique_ptr<tagKVUsbDeviceContext>> contexts_;
  bool haveFilter_ = false;
  tagKVMassStorageFilter lastFilter_;
  int logSwitch_ = 0;
  std::string logFolder_ = "C:\\";
};

}  // namespace kvusb
