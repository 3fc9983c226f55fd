// The USB disks of a Linux system, read from sysfs: every SCSI device below a
// USB device, with the SCSI vendor, model and revision of the SCSI device,
// the serial number and numbers of the USB device, and its sg node.
//
// Hub and port: the USB device's sysfs name is its port path "B-P1.P2...Pn"
// (bus B, then the port on each hub from the root hub down). The hub number
// is the bus number B (the root hub the device hangs from), the port number
// is the last port Pn (the port on the hub the device is plugged into); a
// name that does not parse leaves both unknown (0xFFFF).
//
// The hardware ID is synthesized in the "USBSTOR\Disk" form (vendor, product
// and revision padded with "_") so one identity check serves every source.
//
// A matching device whose sg node exists but cannot be opened for lack of
// permission is reported on standard error and the debug output, naming the
// node and the fix, and yields no record.
#pragma once
#include <functional>
#include <string>

#include "kvusb/I_KVDeviceSource.h"
#include "morvid/platform/usb_device_node.h"

namespace kvusb {

using KVNodeProbe = std::function<morvid::platform::DeviceNodeAccess(const std::string& path)>;

class KVSysfsStorageSource final : public I_KVDeviceSource {
 public:
  // `sysRoot`: the sysfs mount ("/sys"); `devRoot`: the device folder ("/dev").
  KVSysfsStorageSource(std::string sysRoot, std::string devRoot, KVNodeProbe probe);
  bool CollectDevices(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                      uint32_t* lastError) override;

 private:
  std::string sysRoot_;
  std::string devRoot_;
  KVNodeProbe probe_;
};

}  // namespace kvusb
