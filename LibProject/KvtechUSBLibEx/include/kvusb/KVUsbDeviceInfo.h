// One found USB device: what enumeration learned of it. The serial number is
// the device's name everywhere (selection, logs, context matching).
#pragma once
#include <cstdint>

namespace kvusb {

enum : uint32_t { kDeviceKindMassStorage = 1, kDeviceKindSerialPort = 4 };
constexpr uint16_t kUnknownNumber = 0xFFFF;

// Plain record: fixed-size, NUL-terminated texts, copyable.
struct tagKVUsbDeviceInfoData {
  uint16_t usbVendor = kUnknownNumber;
  uint16_t usbProduct = kUnknownNumber;
  char serialNumber[256] = {};
  char scsiVendor[32] = {};
  char scsiProduct[32] = {};
  char interfacePath[256] = {};
  char volumePath[10] = {};  // "\\.\E:" on Windows; the sg node on Linux lives in nodePath
  char hardwareId[512] = {};
  char driverKey[256] = {};
  uint32_t deviceKind = kDeviceKindMassStorage;
  uint32_t identityFlag = 0;
  uint16_t hubNumber = kUnknownNumber;
  uint16_t portNumber = kUnknownNumber;
  uint16_t revision = kUnknownNumber;
  // The path the pass-through port opens. Windows: same as volumePath.
  // Linux: "/dev/sgN". Simulated ICE: the simulator's own path.
  char nodePath[256] = {};
};

class I_KVUsbDeviceInfo {
 public:
  virtual ~I_KVUsbDeviceInfo() = default;
  virtual const char* GetSerialNumber() const = 0;
  virtual uint16_t GetVendorId() const = 0;
  virtual uint16_t GetProductId() const = 0;
  virtual const char* GetScsiVendor() const = 0;
  virtual const char* GetScsiProduct() const = 0;
  virtual const char* GetInterfacePath() const = 0;
  virtual const char* GetVolumePath() const = 0;
  virtual const char* GetHardwareId() const = 0;
  virtual const char* GetDriverKey() const = 0;
  virtual uint32_t GetDeviceKind() const = 0;
  virtual uint32_t GetIdentityFlag() const = 0;
  virtual uint16_t GetHubNumber() const = 0;
  virtual uint16_t GetPortNumber() const = 0;
  virtual uint16_t GetRevision() const = 0;
  virtual const char* GetNodePath() const = 0;
};

class C_KVUsbDeviceInfo final : public I_KVUsbDeviceInfo {
 public:
  C_KVUsbDeviceInfo() = default;
  explicit C_KVUsbDeviceInfo(const tagKVUsbDeviceInfoData& data) : data_(data) {}
  const tagKVUsbDeviceInfoData& Data() const { return data_; }
  tagKVUsbDeviceInfoData& Data() { return data_; }

  const char* GetSerialNumber() const override { return data_.serialNumber; }
  uint16_t GetVendorId() const override { return data_.usbVendor; }
  uint16_t GetProductId() const override { return data_.usbProduct; }
  const char* GetScsiVendor() const override { return data_.scsiVendor; }
  const char* GetScsiProduct() const override { return data_.scsiProduct; }
  const char* GetInterfacePath() const override { return data_.interfacePath; }
  const char* GetVolumePath() const override { return data_.volumePath; }
  const char* GetHardwareId() const override { return data_.hardwareId; }
  const char* GetDriverKey() const override { return data_.driverKey; }
  uint32_t GetDeviceKind() const override { return data_.deviceKind; }
  uint32_t GetIdentityFlag() const override { return data_.identityFlag; }
  uint16_t GetHubNumber() const override { return data_.hubNumber; }
  uint16_t GetPortNumber() const override { return data_.portNumber; }
  uint16_t GetRevision() const override { return data_.revision; }
  const char* GetNodePath() const override { return data_.nodePath; }

 private:
  tagKVUsbDeviceInfoData data_;
};

}  // namespace kvusb
