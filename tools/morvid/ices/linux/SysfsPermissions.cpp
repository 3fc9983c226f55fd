#include "ices/linux/SysfsPermissions.h"

#include <cstring>
#include <set>

#include "kvusb/KVDeviceIdentity.h"
#include "kvusb/KVEnumerationFilter.h"
#include "morvid/platform/usb_device_node.h"

namespace morvid::cli {
namespace {

using platform::DeviceNodeAccess;

constexpr char kVendor[] = "DEVERUR";
constexpr char kProduct[] = "USB-MSDC_DISK_A";

kvusb::tagKVMassStorageFilter IceFilter() {
  kvusb::tagKVMassStorageFilter filter;
  std::strncpy(filter.scsiVendor, kVendor, sizeof filter.scsiVendor - 1);
  std::strncpy(filter.scsiProduct, kProduct, sizeof filter.scsiProduct - 1);
  filter.identityFlag = 1;
  return filter;
}

}  // namespace

std::vector<DeniedIce> DeniedIcesIn(const std::string& sysRoot, const std::string& devRoot,
                                    const kvusb::KVNodeProbe& probe) {
  // The source leaves out a node without permission; taken as openable here,
  // such a node comes back as a record with its identity, and the recorded
  // set tells it from the nodes that really open.
  std::set<std::string> denied;
  kvusb::KVSysfsStorageSource source(sysRoot, devRoot, [&denied, &probe](const std::string& node) {
    const DeviceNodeAccess access = probe(node);
    if (access != DeviceNodeAccess::kPermissionDenied) return access;
    denied.insert(node);
    return DeviceNodeAccess::kOpenable;
  });
  const kvusb::tagKVMassStorageFilter filter = IceFilter();
  std::vector<kvusb::C_KVUsbDeviceInfo> records;
  uint32_t lastError = 0;
  std::vector<DeniedIce> ices;
  if (!source.CollectDevices(filter, &records, &lastError)) return ices;
  for (const kvusb::C_KVUsbDeviceInfo& record : records) {
    if (denied.count(record.GetNodePath()) == 0 || !kvusb::PassesIdentityCheck(record.GetHardwareId(), filter)) {
      continue;
    }
    ices.push_back({record.GetNodePath(), record.GetSerialNumber()});
  }
  return ices;
}

std::vector<DeniedIce> IcesWithoutPermission() { return DeniedIcesIn("/sys", "/dev", &platform::ProbeDeviceNode); }

}  // namespace morvid::cli
