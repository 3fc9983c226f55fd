// Whether a device node (the ICE's "/dev/sgN") can be opened for reading and
// writing by this process, told apart so that a node without permission is
// reported instead of skipped.
//
// Defined by the Linux backend only (linux/usb_device_node_linux.cpp).
#pragma once
#include <string>

namespace morvid::platform {

enum class DeviceNodeAccess { kOpenable, kMissing, kPermissionDenied, kOtherError };

DeviceNodeAccess ProbeDeviceNode(const std::string& path);

}  // namespace morvid::platform
