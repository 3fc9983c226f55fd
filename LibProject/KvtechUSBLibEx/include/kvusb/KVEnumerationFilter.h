// What the device manager asks the agent to search for: the device kind, the
// SCSI identity texts with the flag that both are set, and an optional USB
// vendor/product/revision triple with its own flag. The agent keeps the last
// filter and drops every context when a new one differs from it.
#pragma once
#include <cstdint>

#include "kvusb/KVUsbDeviceInfo.h"

namespace kvusb {

constexpr uint32_t kIdentityTextLength = 32;  // characters kept of each identity text

struct tagKVMassStorageFilter {
  uint32_t deviceKind = kDeviceKindMassStorage;
  char scsiVendor[kIdentityTextLength + 1] = {};
  char scsiProduct[kIdentityTextLength + 1] = {};
  uint32_t identityFlag = 0;  // 1: vendor and product must match
  uint16_t usbVendor = kUnknownNumber;
  uint16_t usbProduct = kUnknownNumber;
  uint16_t usbRevision = kUnknownNumber;
  uint32_t usbTripleFlag = 0;  // 1: the triple must match

  bool operator==(const tagKVMassStorageFilter&) const = default;
};

}  // namespace kvusb
