// The Windows system facts the USB disk enumeration reads: present device
// interfaces of the disk and CD-ROM classes with their friendly names and
// hardware IDs, storage device numbers, the logical drives and their types,
// the OS major version and registry values under HKEY_LOCAL_MACHINE. Each
// call is one plain system query; the enumeration algorithm lives above the
// platform layer and is tested against a fake of this interface.
//
// Defined by the Windows backend only (windows/usb_system_facts_windows.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvid::platform {

enum class StorageInterfaceClass : uint8_t { kDisk, kCdRom };

struct StorageInterface {
  std::string path;  // the interface's device path
  bool hasFriendlyName = false;
  std::string friendlyName;
  bool hasHardwareId = false;
  std::string hardwareId;  // first string of the hardware-ID list
};

class UsbSystemFacts {
 public:
  virtual ~UsbSystemFacts() = default;
  // Present interfaces of the class, in the system's order; false when the
  // system gave no list.
  virtual bool ListInterfaces(StorageInterfaceClass interfaceClass, std::vector<StorageInterface>* out) = 0;
  // Opens `path` without access rights and asks its storage device number;
  // false with the OS error in *osError.
  virtual bool QueryStorageDeviceNumber(const std::string& path, uint32_t* deviceNumber, uint32_t* osError) = 0;
  virtual uint32_t LogicalDriveMask() = 0;  // bit 0 = drive A
  virtual bool IsRemovableDrive(char letter) = 0;
  virtual uint32_t OsMajorVersion() = 0;
  // Registry under HKEY_LOCAL_MACHINE. Strings: REG_SZ, or the first string of
  // a REG_MULTI_SZ. All false when the key or value is missing.
  virtual bool ListRegistrySubkeys(const std::string& key, std::vector<std::string>* names) = 0;
  virtual bool ReadRegistryString(const std::string& key, const std::string& value, std::string* out) = 0;
  virtual bool ReadRegistryDword(const std::string& key, const std::string& value, uint32_t* out) = 0;
};

std::unique_ptr<UsbSystemFacts> CreateUsbSystemFacts();

}  // namespace morvid::platform
