/*
 * Makes the mass-storage enumerator and the devices it hands out through two injected factories.
 * The default constructor wires in the product's own device and OS-source functions, and tests can
 * pass their own.
 */
#include "kvusb/C_KVMassStorageDeviceAgent.h"

#include <utility>

namespace kvusb {

C_KVMassStorageDeviceAgent::C_KVMassStorageDeviceAgent()
    : C_KVMassStorageDeviceAgent(&CreateMassStorageDevice, &CreateOsDeviceSource) {}

C_KVMassStorageDeviceAgent::C_KVMassStorageDeviceAgent(KVDeviceFactory deviceFactory,
                                                       KVOsSourceFactory osSourceFactory)
    : deviceFactory_(std::move(deviceFactory)), osSourceFactory_(std::move(osSourceFactory)) {}

// Any kind other than mass storage gets no enumerator. With an empty source factory the enumerator
// is built with a null source.
std::unique_ptr<C_KVUsbDeviceEnumerator> C_KVMassStorageDeviceAgent::CreateEnumerator(uint32_t kind) {
  if (kind != kDeviceKindMassStorage) return nullptr;
  return std::make_unique<C_KVMassStorageDeviceEnumerator>(osSourceFactory_ ? osSourceFactory_() : nullptr);
}

// With an empty device factory no device can be made and nullptr comes back.
I_KVMassStorageDevice* C_KVMassStorageDeviceAgent::CreateDevice(const C_KVUsbDeviceInfo& info) {
  return deviceFactory_ ? deviceFactory_(info) : nullptr;
}

}  // namespace kvusb
