// access(2) with the real user's rights, as open(2) of the node will check them.
#include <unistd.h>

#include <cerrno>

#include "morvid/platform/usb_device_node.h"

namespace morvid::platform {

DeviceNodeAccess ProbeDeviceNode(const std::string& path) {
  if (access(path.c_str(), R_OK | W_OK) == 0) return DeviceNodeAccess::kOpenable;
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return DeviceNodeAccess::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return DeviceNodeAccess::kPermissionDenied;
    default:
      return DeviceNodeAccess::kOtherError;
  }
}

}  // namespace morvid::platform
