/*
 * Produces the device records for one enumeration. Start fills a list from the OS source and the
 * registered extra sources, stamps filter fields on each record and narrows by USB IDs, and Next
 * then hands them out in order until CloseList empties the list.
 */
#include "kvusb/C_KVUsbDeviceEnumerator.h"

#include <algorithm>
#include <utility>

#include "kvusb/KVDeviceIdentity.h"

namespace kvusb {

bool C_KVUsbDeviceEnumerator::Next(C_KVUsbDeviceInfo* record) {
  if (next_ >= records_.size()) return false;
  *record = records_[next_++];
  return true;
}

void C_KVUsbDeviceEnumerator::CloseList() {
  records_.clear();
  next_ = 0;
}

C_KVMassStorageDeviceEnumerator::C_KVMassStorageDeviceEnumerator(std::unique_ptr<I_KVDeviceSource> osSource)
    : osSource_(std::move(osSource)) {}

bool C_KVMassStorageDeviceEnumerator::Start(const tagKVMassStorageFilter& filter) {
  CloseList();
  lastError_ = 0;
  // An OS source that fails to list fails the whole start; with no OS source the list comes from
  // extra sources alone.
  if (osSource_ && !osSource_->CollectDevices(filter, &records_, &lastError_)) return false;
  // An extra source that cannot list its devices contributes none; the OS
  // devices are still usable.
  CollectFromExtraSources(filter, &records_, &lastError_);

  for (C_KVUsbDeviceInfo& record : records_) {
    tagKVUsbDeviceInfoData& data = record.Data();
    // Overwrites what the source set, e.g. a sysfs record's mass-storage kind becomes the filter's
    // kind.
    data.deviceKind = filter.deviceKind;
    data.identityFlag = filter.identityFlag;
    CopyText(data.scsiVendor, filter.scsiVendor);
    CopyText(data.scsiProduct, filter.scsiProduct);
  }
  if (filter.usbTripleFlag != 0) {
    std::erase_if(records_, [&filter](const C_KVUsbDeviceInfo& record) {
      return record.GetVendorId() != filter.usbVendor || record.GetProductId() != filter.usbProduct ||
             record.GetRevision() != filter.usbRevision;
    });
  }
  return true;
}

}  // namespace kvusb
