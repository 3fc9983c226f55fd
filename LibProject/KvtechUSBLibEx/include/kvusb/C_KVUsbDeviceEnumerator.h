// One enumeration pass: started with a filter, it yields the info records of
// the devices found, then is closed and destroyed by the agent. The mass-
// storage enumerator gathers its records from the OS source and the
// registered extra sources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/KVEnumerationFilter.h"
#include "kvusb/KVUsbDeviceInfo.h"

namespace kvusb {

class C_KVUsbDeviceEnumerator {
 public:
  virtual ~C_KVUsbDeviceEnumerator() = default;
  // Builds the device list; false when there is none (the pass cannot start).
  virtual bool Start(const tagKVMassStorageFilter& filter) = 0;
  // The next record of the list; false after the last.
  bool Next(C_KVUsbDeviceInfo* record);
  void CloseList();
  // An error met while building the list (0 for none).
  uint32_t GetLastError() const { return lastError_; }

 protected:
  std::vector<C_KVUsbDeviceInfo> records_;
  std::size_t next_ = 0;
  uint32_t lastError_ = 0;
};

class C_KVMassStorageDeviceEnumerator final : public C_KVUsbDeviceEnumerator {
 public:
  // `osSource` may be null (no OS devices, extra sources only).
  explicit C_KVMassStorageDeviceEnumerator(std::unique_ptr<I_KVDeviceSource> osSource);
  // Collects the OS source's records, then the extra sources'; stamps each
  // with the filter's kind, identity texts and identity flag; with the USB
  // triple flag set keeps only records whose vendor, product and revision
  // numbers equal the triple.
  bool Start(const tagKVMassStorageFilter& filter) override;

 private:
  std::unique_ptr<I_KVDeviceSource> osSource_;
};

}  // namespace kvusb
