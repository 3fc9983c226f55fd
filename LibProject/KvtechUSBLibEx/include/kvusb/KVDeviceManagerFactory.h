// The product's device manager (over the product's agent and devices).
#pragma once
#include <memory>

#include "kvusb/I_KVMassStorageDeviceManager.h"

namespace kvusb {

std::unique_ptr<I_KVMassStorageDeviceManager> CreateMassStorageDeviceManager();

}  // namespace kvusb
