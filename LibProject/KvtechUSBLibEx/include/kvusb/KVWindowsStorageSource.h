// The USB disks of a Windows system, found through its setup, storage and
// registry facts: disk and CD-ROM interfaces, USB-attached ones kept, each
// given its serial number, drive letter, USB vendor and product numbers, hub
// and port. Portable: the facts come through morvid::platform::UsbSystemFacts.
#pragma once
#include <memory>
#include <string>

#include "kvusb/I_KVDeviceSource.h"
#include "morvid/platform/usb_system_facts.h"

namespace kvusb {

class KVWindowsStorageSource final : public I_KVDeviceSource {
 public:
  explicit KVWindowsStorageSource(std::unique_ptr<morvid::platform::UsbSystemFacts> facts);
  bool CollectDevices(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                      uint32_t* lastError) override;

  // The record of one interface, or false when it yields none.
  bool BuildInfoRecord(const std::string& devicePath, const std::string& hardwareId, char driveLetter,
                       C_KVUsbDeviceInfo* record, uint32_t* lastError);

 private:
  // The removable drive whose device number is `deviceNumber`, or 0.
  char FindDriveLetter(uint32_t deviceNumber);
  // Older systems: the USBSTOR registry entry of the instance must exist with ConfigFlags 0.
  bool CheckRegisteredInstance(const std::string& instanceSegment, const std::string& hardwareId,
                               uint32_t* lastError);
  // Fills the USB numbers, hub, port and driver key from the parent USB device, when found.
  void ReadParentUsbDevice(const std::string& instanceSegment, tagKVUsbDeviceInfoData* data);

  std::unique_ptr<morvid::platform::UsbSystemFacts> facts_;
};

}  // namespace kvusb
