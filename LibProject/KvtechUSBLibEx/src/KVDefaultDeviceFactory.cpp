// The product's device object for a found disk.
#include "kvusb/C_KVMassStorageDevice.h"
#include "kvusb/C_KVMassStorageDeviceAgent.h"

namespace kvusb {

I_KVMassStorageDevice* CreateMassStorageDevice(const C_KVUsbDeviceInfo& info) {
  return new C_KVMassStorageDevice(info);
}

}  // namespace kvusb
