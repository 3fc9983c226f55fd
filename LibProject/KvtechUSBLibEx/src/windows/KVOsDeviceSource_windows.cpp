// Windows: the USB disks come from the setup, storage and registry facts.
#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/KVWindowsStorageSource.h"
#include "morvid/platform/usb_system_facts.h"

namespace kvusb {

std::unique_ptr<I_KVDeviceSource> CreateOsDeviceSource() {
  return std::make_unique<KVWindowsStorageSource>(morvid::platform::CreateUsbSystemFacts());
}

}  // namespace kvusb
