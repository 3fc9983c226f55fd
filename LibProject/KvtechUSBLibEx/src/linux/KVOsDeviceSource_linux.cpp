// Linux: the USB disks come from sysfs; sg nodes are probed with the
// process's own rights.
#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/KVSysfsStorageSource.h"
#include "morvid/platform/usb_device_node.h"

namespace kvusb {

std::unique_ptr<I_KVDeviceSource> CreateOsDeviceSource() {
  return std::make_unique<KVSysfsStorageSource>("/sys", "/dev", &morvid::platform::ProbeDeviceNode);
}

}  // namespace kvusb
