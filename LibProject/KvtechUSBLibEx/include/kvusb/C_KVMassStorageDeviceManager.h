// The device manager: up to 32 opened devices over the agent, slot i
// belonging to the agent's device i, one of them selected.
//
// Locks: one process-wide manager lock serialises Enumerate, selection,
// release and the by-serial operations; it is always taken before the agent
// lock. Commands take no manager lock: they take a reference on the slot's
// device under a short slot lock, run the command, then release the reference,
// so a device in use stays alive while another thread re-enumerates or
// releases it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kvusb/C_KVUsbDeviceAgent.h"
#include "kvusb/I_KVMassStorageDevice.h"
#include "kvusb/I_KVMassStorageDeviceManager.h"
#include "kvusb/KVEnumerationFilter.h"

namespace kvusb {

using KVAgentFactory = std::function<std::unique_ptr<I_KVUsbDeviceAgent>()>;

class C_KVMassStorageDeviceManager final : public I_KVMassStorageDeviceManager {
 public:
  static constexpr int kSlotCount = 32;

  C_KVMassStorageDeviceManager();  // the product's agent
  explicit C_KVMassStorageDeviceManager(KVAgentFactory agentFactory);
  ~C_KVMassStorageDeviceManager() override;
  C_KVMassStorageDeviceManager(const C_KVMassStorageDeviceManager&) = delete;
  C_KVMassStorageDeviceManager& operator=(const C_KVMassStorageDeviceManager&) = delete;

  int SetScsiIdentity(const char* vendor, const char* product) override;
  // Optional USB vendor/product/revision triple; result 1.
  int SetUsbIdentity(uint16_t vendor, uint16_t product, uint16_t revision);
  KVResult Enumerate() override;
  int GetDeviceCount() override;
  std::string GetDeviceSerial(int index) override;
  // First index whose serial equals `serial` exactly (case-sensitive), or -1.
  int FindIndexBySerial(const char* serial);
  int SelectBySerial(const char* serial) override;
  int ReleaseIndex(int index) override;
  int ReleaseBySerial(const char* serial);
  int GetSelectedIndex() const { return selected_.load(); }

  KVResult ExecuteCommand(const uint8_t* cdb, int direction, uint8_t* buffer, uint32_t length,
                          uint32_t timeoutSeconds, uint16_t attempts) override;
  KVResult ExecuteCommandByIndex(int index, const uint8_t* cdb, int direction, uint8_t* buffer, uint32_t length,
                                 uint32_t timeoutSeconds, uint16_t attempts);
  KVResult ExecuteCommandBySerial(const char* serial, const uint8_t* cdb, int direction, uint8_t* buffer,
                                  uint32_t length, uint32_t timeoutSeconds, uint16_t attempts);

  uint32_t GetLastOsError() override;
  uint32_t GetLastOsErrorByIndex(int index);
  uint32_t GetLastOsErrorBySerial(const char* serial);
  uint32_t GetLastSense() override;
  uint32_t GetLastSenseByIndex(int index);
  uint32_t GetLastSenseBySerial(const char* serial);

 private:
  bool EnsureAgent();
  tagKVMassStorageFilter BuildFilter() const;
  int FindIndexBySerialLocked(const char* serial);
  int ReleaseIndexLocked(int index);
  // The slot's device with one more reference, or null.
  I_KVMassStorageDevice* AcquireSlot(int index);
  I_KVMassStorageDevice* AcquireSelected();
  I_KVMassStorageDevice* AcquireBySerial(const char* serial);
  static KVResult RunCommand(I_KVMassStorageDevice* device, const uint8_t* cdb, int direction, uint8_t* buffer,
                             uint32_t length, uint32_t timeoutSeconds, uint16_t attempts);
  static KVResult RunAndRelease(I_KVMassStorageDevice* device, const uint8_t* cdb, int direction,
                                uint8_t* buffer, uint32_t length, uint32_t timeoutSeconds, uint16_t attempts);

  KVAgentFactory agentFactory_;
  std::unique_ptr<I_KVUsbDeviceAgent> agent_;
  std::mutex slotMutex_;  // guards slots_ only; never held while calling out, except AddRef
  std::array<I_KVMassStorageDevice*, kSlotCount> slots_{};
  std::atomic<int> selected_{-1};
  tagKVMassStorageFilter identity_;  // texts, flags and triple the next Enumerate searches for
};

}  // namespace kvusb
