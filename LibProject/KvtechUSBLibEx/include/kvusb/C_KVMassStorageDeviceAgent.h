// The agent of USB mass-storage disks: its enumerator reads the OS source and
// the registered extra sources; its devices are C_KVMassStorageDevice objects.
// Both creations are injectable so the agent can be exercised without
// hardware.
#pragma once
#include <functional>
#include <memory>

#include "kvusb/C_KVUsbDeviceAgent.h"
#include "kvusb/I_KVDeviceSource.h"

namespace kvusb {

// A new device object with one reference, or null.
using KVDeviceFactory = std::function<I_KVMassStorageDevice*(const C_KVUsbDeviceInfo&)>;
// The OS source of one enumeration pass (may return null: no OS devices).
using KVOsSourceFactory = std::function<std::unique_ptr<I_KVDeviceSource>()>;

// The product's device object (C_KVMassStorageDevice from a copy of `info`).
I_KVMassStorageDevice* CreateMassStorageDevice(const C_KVUsbDeviceInfo& info);

class C_KVMassStorageDeviceAgent final : public C_KVUsbDeviceAgent {
 public:
  C_KVMassStorageDeviceAgent();
  C_KVMassStorageDeviceAgent(KVDeviceFactory deviceFactory, KVOsSourceFactory osSourceFactory);
  ~C_KVMassStorageDeviceAgent() override = default;

 protected:
  std::unique_ptr<C_KVUsbDeviceEnumerator> CreateEnumerator(uint32_t kind) override;
  I_KVMassStorageDevice* CreateDevice(const C_KVUsbDeviceInfo& info) override;

 private:
  KVDeviceFactory deviceFactory_;
  KVOsSourceFactory osSourceFactory_;
};

}  // namespace kvusb
