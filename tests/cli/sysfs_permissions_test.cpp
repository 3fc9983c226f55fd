// ICE disks without permission, found in a fake sysfs the way the kernel
// lays it out: only the ICE's identity counts, an openable ICE is not named.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ices/linux/SysfsPermissions.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;
using platform::DeviceNodeAccess;

// Parent folders are made first, so the tree can be written in any order.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class CliSysfsPermissions : public ::testing::Test {
 protected:
  // The fake tree starts with an empty sys/bus/scsi/devices folder; each test adds disks below it.
  CliSysfsPermissions() {
    root = fs::temp_directory_path() /
           ("morvid-cli-sysfs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(root);
    fs::create_directories(root / "sys/bus/scsi/devices");
  }
  ~CliSysfsPermissions() override {
    std::error_code error;
    fs::remove_all(root, error);
  }
  // AddUsbDisk needs folder links, so each test first probes whether this system allows them and
  // is skipped if not.
  bool SymlinksWork() {
    std::error_code error;
    fs::create_directory_symlink(root, root / "probe-link", error);
    return !error;
  }
  // A USB disk: SCSI device `hctl` below USB device `usbName`, node `sg`.
  void AddUsbDisk(const std::string& hctl, const std::string& usbName, const std::string& vendor,
                  const std::string& model, const std::string& serial, const std::string& sg) {
    // The USB device folder holds the identity files, and its serial is what a denied ICE reports.
    const fs::path usb = root / "sys/devices/pci0000:00/usb1" / usbName;
    WriteFile(usb / "idVendor", "1d6b\n");
    WriteFile(usb / "idProduct", "0104\n");
    WriteFile(usb / "serial", serial + "\n");
    // The folders nest as sysfs does: for "2:0:0:0" they are host2, then target2:0:0, then 2:0:0:0
    // itself.
    const fs::path host = usb / (usbName + ":1.0") / ("host" + hctl.substr(0, 1));
    const fs::path device = host / ("target" + hctl.substr(0, hctl.rfind(':'))) / hctl;
    WriteFile(device / "type", "0\n");
    // Vendor and model keep their trailing spaces, padded to 8 and 16 characters, so the check
    // must cope with the padding.
    WriteFile(device / "vendor", vendor + "\n");
    WriteFile(device / "model", model + "\n");
    WriteFile(device / "rev", "1.00\n");
    // The folder name under scsi_generic is the node's name, joined with the /dev prefix passed
    // below, e.g. sg2 becomes /dev/sg2.
    fs::create_directories(device / "scsi_generic" / sg);
    // The bus entry is a link to the device folder, the way the tree is reached from the SCSI bus.
    fs::create_directory_symlink(device, root / "sys/bus/scsi/devices" / hctl);
  }
  std::vector<DeniedIce> Denied() {
    // Any node absent from the access map counts as openable, so a test only lists the nodes it
    // wants refused or missing.
    return DeniedIcesIn((root / "sys").string(), "/dev", [this](const std::string& node) {
      const auto found = access.find(node);
      return found == access.end() ? DeviceNodeAccess::kOpenable : found->second;
    });
  }

  fs::path root;
  std::map<std::string, DeviceNodeAccess> access;
};

TEST_F(CliSysfsPermissions, NamesOnlyIcesThatCannotBeOpened) {
  if (!SymlinksWork()) GTEST_SKIP() << "no symbolic links here";
  // Only this disk both has the ICE identity and is denied; the others each miss one of those
  // conditions or have no node at all.
  AddUsbDisk("2:0:0:0", "1-1", "DEVERUR ", "USB-MSDC_DISK_A ", "0123456789ABCDEF", "sg2");  // denied ICE
  AddUsbDisk("3:0:0:0", "1-2", "DEVERUR ", "USB-MSDC_DISK_A ", "FEDCBA9876543210", "sg3");  // openable ICE
  AddUsbDisk("4:0:0:0", "1-3", "SanDisk ", "Cruzer Blade    ", "4C530001", "sg4");          // denied, not an ICE
  AddUsbDisk("5:0:0:0", "1-4", "DEVERUR ", "USB-MSDC_DISK_A ", "00000000AAAAAAAA", "sg5");  // missing node
  access["/dev/sg2"] = DeviceNodeAccess::kPermissionDenied;
  access["/dev/sg4"] = DeviceNodeAccess::kPermissionDenied;
  access["/dev/sg5"] = DeviceNodeAccess::kMissing;
  const std::vector<DeniedIce> denied = Denied();
  ASSERT_EQ(denied.size(), 1u);
  EXPECT_EQ(denied[0].node, "/dev/sg2");
  // The serial comes from the USB device folder above the SCSI device.
  EXPECT_EQ(denied[0].serial, "0123456789ABCDEF");
}

TEST_F(CliSysfsPermissions, EveryIceOpenableOrNoScsiBusNamesNone) {
  if (!SymlinksWork()) GTEST_SKIP() << "no symbolic links here";
  AddUsbDisk("2:0:0:0", "1-1", "DEVERUR ", "USB-MSDC_DISK_A ", "0123456789ABCDEF", "sg2");
  EXPECT_TRUE(Denied().empty());
  // With the bus folder gone there is no SCSI device to walk, so even a now-denied node is not
  // named.
  fs::remove_all(root / "sys/bus");
  access["/dev/sg2"] = DeviceNodeAccess::kPermissionDenied;
  EXPECT_TRUE(Denied().empty());
}

}  // namespace
}  // namespace morvid::cli
