// The device object of one USB mass-storage disk: opens its node, sends one
// SCSI command block per call through the platform pass-through port, keeps
// the OS error and sense code of the last failure. Reference counted: the
// creator holds the first reference; AddRef/Release are thread-safe, and a
// command in flight holds its own reference so a concurrent release (another
// thread re-enumerating or shutting down) never frees the object under it.
#pragma once
#include <cstdint>

#include "kvusb/KVResult.h"
#include "kvusb/KVUsbDeviceInfo.h"

namespace kvusb {

class C_KVUSBDeviceLog;

// Interface kinds for QueryInterface.
enum : uint32_t { kKindDevice = 0, kKindMassStorage = 1, kKindSerialPort = 4, kKindInternal = 0xFFFF };
constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);

class I_KVUsbDevice {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // 0 and *out set on success; kE_FAIL for a kind the object lacks.
  virtual int32_t QueryInterface(uint32_t kind, void** out) = 0;
  virtual KVResult Open() = 0;
  virtual KVResult Close() = 0;
  virtual const I_KVUsbDeviceInfo* GetDeviceInfo() const = 0;
  virtual int SetLogOption(int logSwitch, const char* folder) = 0;

 protected:
  virtual ~I_KVUsbDevice() = default;
};

class I_KVMassStorageDevice : public I_KVUsbDevice {
 public:
  // *length: in, bytes to receive (room in `data`); out, bytes received.
  virtual KVResult ReadCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t* length,
                               uint32_t timeoutSeconds, uint16_t attempts) = 0;
  // *length: in, bytes to send; out, bytes the disk took (the port's residual deducted).
  virtual KVResult WriteCommand(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* data, uint32_t* length,
                                uint32_t timeoutSeconds, uint16_t attempts) = 0;
  virtual uint32_t GetLastOsError() const = 0;
  virtual uint32_t GetLastSense() const = 0;
  virtual KVResult Reopen() = 0;
};

class I_KVUsbDeviceInternal {
 public:
  virtual I_KVMassStorageDevice* GetOwner() = 0;
  virtual KVResult Open() = 0;
  virtual bool IsOpen() const = 0;
  virtual const char* GetLogName() const = 0;
  virtual void SetLogName(const char* name) = 0;

 protected:
  virtual ~I_KVUsbDeviceInternal() = default;
};

}  // namespace kvusb
