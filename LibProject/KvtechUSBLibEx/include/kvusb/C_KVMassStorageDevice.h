// The device object of one USB mass-storage disk: sends one SCSI command
// block per call through a pass-through port opened on the disk's node path
// (the volume path when no node path is known), keeps the OS error and the
// sense code of the last failure, and logs each command.
//
// Result of a command: 0 completed with SCSI status 0; 1 every OS call failed
// (GetLastOsError updated); 2 device not open (nothing sent, nothing logged);
// 4 the disk answered with a non-zero SCSI status (GetLastSense updated:
// (key & 0x0F) << 16 | ASC << 8 | ASCQ); 6 unusable arguments (nothing sent).
// The stored codes are never cleared by a later success.
//
// Threading: two threads may send commands on one device at once (a stop
// during a status poll). A command works on its own snapshot of the port, so
// Close, Reopen or the last Release on another thread never pull the port
// from under it: the port closes when the last command using it returns. A
// command also holds a reference on the device while it runs.
//
// QueryInterface hands out the requested face without adding a reference.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kvusb/C_KVUSBDeviceLog.h"
#include "kvusb/I_KVMassStorageDevice.h"
#include "kvusb/KVUsbDeviceInfo.h"

namespace morvid::platform {
class ScsiPort;
}

namespace kvusb {

class C_KVMassStorageDevice final : public I_KVMassStorageDevice, public I_KVUsbDeviceInternal {
 public:
  // Transfers up to this many bytes use the buffered pass-through request.
  static constexpr uint32_t kBufferedLimit = 0x4000;
  static constexpr uint8_t kMaxCdbLength = 16;

  explicit C_KVMassStorageDevice(const C_KVUsbDeviceInfo& info);

  // I_KVUsbDevice
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t QueryInterface(uint32_t kind, void** out) override;
  KVResult Open() override;  // also I_KVUsbDeviceInternal::Open
  KVResult Close() override;
  const I_KVUsbDeviceInfo* GetDeviceInfo() const override { return &info_; }
  int SetLogOption(int logSwitch, const char* folder) override;

  // I_KVMassStorageDevice
  KVResult ReadCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t* length,
                       uint32_t timeoutSeconds, uint16_t attempts) override;
  KVResult WriteCommand(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* data, uint32_t* length,
                        uint32_t timeoutSeconds, uint16_t attempts) override;
  uint32_t GetLastOsError() const override { return lastOsError_.load(std::memory_order_relaxed); }
  uint32_t GetLastSense() const override { return lastSense_.load(std::memory_order_relaxed); }
  KVResult Reopen() override { return Open(); }

  // I_KVUsbDeviceInternal
  I_KVMassStorageDevice* GetOwner() override { return this; }
  bool IsOpen() const override;
  const char* GetLogName() const override { return log_.GetName(); }
  void SetLogName(const char* name) override { log_.SetName(name); }

  C_KVUSBDeviceLog& Log() { return log_; }

 private:
  ~C_KVMassStorageDevice() override;
  std::shared_ptr<morvid::platform::ScsiPort> PortSnapshot() const;
  KVResult Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t* length, bool toDevice,
                   uint32_t timeoutSeconds, uint16_t attempts);

  std::atomic<uint32_t> references_{1};
  C_KVUsbDeviceInfo info_;
  C_KVUSBDeviceLog log_;
  mutable std::mutex portMutex_;  // guards port_ itself, never held during a command
  std::shared_ptr<morvid::platform::ScsiPort> port_;
  std::atomic<uint32_t> lastOsError_{0};
  std::atomic<uint32_t> lastSense_{0};
};

}  // namespace kvusb
