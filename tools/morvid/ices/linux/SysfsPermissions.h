// The Linux search behind IcesWithoutPermission, over any sysfs and device
// folder and node probe so that a test can give it a fake system.
#pragma once
#include <string>
#include <vector>

#include "ices/IcePermissions.h"
#include "kvusb/KVSysfsStorageSource.h"

namespace morvid::cli {

// The USB disks below `sysRoot` with the ICE's SCSI identity whose node
// under `devRoot` the probe finds without permission, in the search's order.
std::vector<DeniedIce> DeniedIcesIn(const std::string& sysRoot, const std::string& devRoot,
                                    const kvusb::KVNodeProbe& probe);

}  // namespace morvid::cli
