/*
 * Tests KVSysfsStorageSource over a sysfs tree built in a temporary directory: SCSI devices, with
 * or without a USB device above them, linked from bus/scsi/devices. The source walks that tree,
 * reads vendor, model, type and the USB numbers and serial, and returns records for USB disks
 * whose scsi_generic node can be opened. Node access is answered by a map in the test rather than
 * the file system. Debug output is caught in a string so tests can check what was reported.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fakes.h"
#include "kvusb/KVSysfsStorageSource.h"
#include "morvid/platform/debug_output.h"

namespace kvusb {
namespace {

namespace fs = std::filesystem;
using morvid::platform::DeviceNodeAccess;

// Creates the parent directories first; the temporary stream writes the text and closes at the end
// of the statement.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A fake sysfs tree: SCSI devices under USB devices (or not), linked from
// bus/scsi/devices the way the kernel links them.
class SysfsSourceTest : public ::testing::Test {
 protected:
  // Each test gets its own root, named from the test name and a clock count, and its debug output
  // is appended to debugText.
  SysfsSourceTest() {
    root = fs::temp_directory_path() /
           ("kvusb-sysfs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(root);
    fs::create_directories(root / "sys/bus/scsi/devices");
    morvid::platform::SetDebugOutputSink(
        [](void* context, const char* text) { static_cast<std::string*>(context)->append(text); }, &debugText);
  }
  // The sink points at debugText, so it is cleared before the member dies; the error_code form
  // keeps a failed cleanup from throwing.
  ~SysfsSourceTest() override {
    morvid::platform::SetDebugOutputSink(nullptr, nullptr);
    std::error_code error;
    fs::remove_all(root, error);
  }

  // Adds a SCSI device `hctl`; `usbName` empty: not below a USB device.
  bool AddScsiDevice(const std::string& hctl, const std::string& usbName, const std::string& vendor,
                     const std::string& model, const std::string& serial, const std::string& sg, int type = 0) {
    fs::path usb = root / "sys/devices/pci0000:00/0000:00:14.0";
    if (!usbName.empty()) {
      usb /= "usb1/" + usbName;
      WriteFile(usb / "idVendor", "1d6b\n");
      WriteFile(usb / "idProduct", "0104\n");
      if (!serial.empty()) WriteFile(usb / "serial", serial + "\n");
      usb /= usbName + ":1.0";
    }
    const fs::path host = usb / "host2";
    const fs::path device = host / ("target" + hctl.substr(0, hctl.rfind(':'))) / hctl;
    // Type 0 is a disk; 5 yields a CdRom ID, as the second test shows.
    WriteFile(device / "type", std::to_string(type) + "\n");
    WriteFile(device / "vendor", vendor + "\n");
    WriteFile(device / "model", model + "\n");
    WriteFile(device / "rev", "1.00\n");
    // The sg name becomes the node /dev/<sg>; an empty name leaves the device without a node.
    if (!sg.empty()) fs::create_directories(device / "scsi_generic" / sg);
    std::error_code error;
    // Link errors are ignored: a second device's host2 link fails because it already exists, and
    // the function returns true either way.
    fs::create_directory_symlink(device, root / "sys/bus/scsi/devices" / hctl, error);
    if (!error) fs::create_directory_symlink(host, root / "sys/bus/scsi/devices/host2", error);
    return true;
  }
  // Some systems refuse symbolic links; the tests skip there.
  bool SymlinksWork() {
    std::error_code error;
    fs::create_directory_symlink(root, root / "probe-link", error);
    return !error;
  }

  // Nodes found in access get that answer, all others are openable. Every call expects success and
  // lastError 0.
  std::vector<C_KVUsbDeviceInfo> Collect() {
    KVSysfsStorageSource source((root / "sys").string(), "/dev",
                                [this](const std::string& node) {
                                  auto found = access.find(node);
                                  return found == access.end() ? DeviceNodeAccess::kOpenable : found->second;
                                });
    std::vector<C_KVUsbDeviceInfo> records;
    uint32_t lastError = 0;
    EXPECT_TRUE(source.CollectDevices(test::IceFilter(), &records, &lastError));
    EXPECT_EQ(lastError, 0u);
    return records;
  }

  fs::path root;
  std::string debugText;
  std::map<std::string, DeviceNodeAccess> access;
};

TEST_F(SysfsSourceTest, ReadsUsbDisksAndSkipsOthers) {
  if (!SymlinksWork()) GTEST_SKIP() << "no symbolic links here";
  // host2 sits under no USB device here, so this one is skipped.
  AddScsiDevice("0:0:0:0", "", "ATA     ", "Samsung SSD 860 ", "", "sg0");  // not USB
  AddScsiDevice("2:0:0:0", "1-1.4", "DEVERUR ", "USB-MSDC_DISK_A ", "0123456789ABCDEF", "sg2");
  AddScsiDevice("3:0:0:0", "2-3", "SanDisk ", "Cruzer Blade    ", "", "sg3");  // no serial
  const auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  const C_KVUsbDeviceInfo& r = records[0];
  EXPECT_STREQ(r.GetSerialNumber(), "0123456789ABCDEF");
  // The trailing blanks of vendor and model do not reach the ID.
  EXPECT_STREQ(r.GetHardwareId(), "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00");
  EXPECT_TRUE(PassesIdentityCheck(r.GetHardwareId(), test::IceFilter()));
  EXPECT_STREQ(r.GetNodePath(), "/dev/sg2");
  EXPECT_EQ(r.GetVendorId(), 0x1D6B);
  EXPECT_EQ(r.GetProductId(), 0x0104);
  EXPECT_EQ(r.GetHubNumber(), 1);   // bus 1
  EXPECT_EQ(r.GetPortNumber(), 4);  // port 4 of the hub on port 1
  // The tree carries no USB revision number, so it stays unknown.
  EXPECT_EQ(r.GetRevision(), kUnknownNumber);
}

TEST_F(SysfsSourceTest, CdRomHubPortAndMissingSgNode) {
  if (!SymlinksWork()) GTEST_SKIP() << "no symbolic links here";
  // Type 5, a blank-separated model and USB name 3-2, which gives hub 3 and port 2.
  AddScsiDevice("4:0:0:0", "3-2", "DEVERUR", "USB-MSDC DISK A", "ABCDEF0123456789", "sg7", 5);
  // No scsi_generic node: the record is skipped and its serial shows up in the debug output.
  AddScsiDevice("5:0:0:0", "3-1", "DEVERUR", "USB-MSDC_DISK_A", "NOSGNODE00000000", "");
  const auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].GetHardwareId(), "USBSTOR\\CdRomDEVERUR_USB-MSDC_DISK_A_1.00");
  EXPECT_EQ(records[0].GetHubNumber(), 3);
  EXPECT_EQ(records[0].GetPortNumber(), 2);
  EXPECT_NE(debugText.find("NOSGNODE00000000"), std::string::npos);
}

TEST_F(SysfsSourceTest, PermissionDeniedIsReportedNotSilentlySkipped) {
  if (!SymlinksWork()) GTEST_SKIP() << "no symbolic links here";
  AddScsiDevice("2:0:0:0", "1-1.4", "DEVERUR ", "USB-MSDC_DISK_A ", "0123456789ABCDEF", "sg2");
  AddScsiDevice("3:0:0:0", "1-2", "SanDisk ", "Cruzer Blade    ", "4C530001", "sg3");
  // Both nodes refuse access; only the disk matching IceFilter should be reported.
  access["/dev/sg2"] = DeviceNodeAccess::kPermissionDenied;
  access["/dev/sg3"] = DeviceNodeAccess::kPermissionDenied;
  ::testing::internal::CaptureStderr();
  const auto records = Collect();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(records.empty());
  // The same message must reach stderr and the debug sink, naming the group and the rules file
  // needed to grant access.
  for (const std::string& text : {errors, debugText}) {
    EXPECT_NE(text.find("insufficient permissions: /dev/sg2"), std::string::npos) << text;
    EXPECT_NE(text.find("plugdev"), std::string::npos);
    EXPECT_NE(text.find("60-morvid-ice.rules"), std::string::npos);
    EXPECT_EQ(text.find("/dev/sg3"), std::string::npos);  // another disk, not the ICE: no noise
  }
}

// With no bus directory CollectDevices still succeeds, as Collect checks, and lists nothing.
TEST_F(SysfsSourceTest, MissingScsiBusIsAnEmptyList) {
  fs::remove_all(root / "sys/bus");
  EXPECT_TRUE(Collect().empty());
}

}  // namespace
}  // namespace kvusb
