// ICE disks the system has but this process may not open. On Linux an ICE's
// sg node needs read-write permission, which the udev rule in
// packaging/udev grants; without it the USB search skips the ICE, and
// `morvid list` names it with the fix instead. Windows opens the ICE's
// volume without such a permission: the list is empty there.
#pragma once
#include <string>
#include <vector>

namespace morvid::cli {

struct DeniedIce {
  std::string node;    // the device node that cannot be opened
  std::string serial;  // the USB serial number
};

constexpr char kUdevRuleHint[] =
    "install packaging/udev/60-morvid-ice.rules into /etc/udev/rules.d, add your user to the plugdev group, "
    "log in again and re-plug the ICE";

std::vector<DeniedIce> IcesWithoutPermission();

}  // namespace morvid::cli
