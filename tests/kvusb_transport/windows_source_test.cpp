#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes.h"
#include "kvusb/KVWindowsStorageSource.h"
#include "morvid/platform/debug_output.h"

namespace kvusb {
namespace {

using morvid::platform::StorageInterface;
using morvid::platform::StorageInterfaceClass;

// The segment after the second '#' is what the record reports as its serial number; kParentId ends
// with the same characters in upper case.
constexpr const char* kIcePath =
    "\\\\?\\usbstor#disk&ven_deverur&prod_usb-msdc_disk_a&rev_1.00#0123456789abcdef&0#{53f56307-b6bf-11d0-94f2-"
    "00a0c91efb8b}";
constexpr const char* kParentId = "USB\\VID_1D6B&PID_0104\\0123456789ABCDEF";
constexpr const char* kParentKey = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1D6B&PID_0104\\0123456789ABCDEF";
// Holds a decimal "Count" plus entries named "0", "1", ... that each give a USB instance ID.
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\services\\USBSTOR\\Enum";
constexpr const char* kDriver = "{36fc9e60-c465-11cf-8056-444553540000}\\0012";

struct FakeFacts final : morvid::platform::UsbSystemFacts {
  // Fails as a whole when listFails is set; a request for kDisk gets disks and a request for any
  // other class gets cdRoms.
  bool ListInterfaces(StorageInterfaceClass interfaceClass, std::vector<StorageInterface>* out) override {
    if (listFails) return false;
    *out = interfaceClass == StorageInterfaceClass::kDisk ? disks : cdRoms;
    return true;
  }
  // The call is counted before any failure is injected, so queries counts failed attempts too.
  // While failuresLeft holds a positive count for the path, each call uses up one failure and
  // reports error 5; a path with no number reports error 2.
  bool QueryStorageDeviceNumber(const std::string& path, uint32_t* number, uint32_t* osError) override {
    ++queries[path];
    auto failing = failuresLeft.find(path);
    if (failing != failuresLeft.end() && failing->second > 0) {
      --failing->second;
      *osError = 5;
      return false;
    }
    auto found = numbers.find(path);
    if (found == numbers.end()) {
      *osError = 2;
      return false;
    }
    *number = found->second;
    return true;
  }
  uint32_t LogicalDriveMask() override { return driveMask; }
  // A letter counts as removable when it appears anywhere in the removable string, so "E" marks
  // only drive E.
  bool IsRemovableDrive(char letter) override { return removable.find(letter) != std::string::npos; }
  uint32_t OsMajorVersion() override { return major; }
  // Emulates subkeys from full key paths: each stored path under key yields its next path segment.
  // A name is skipped only when it equals the last one pushed, and names are appended without
  // clearing the caller's vector. Returns false when no stored path lies under the key, so a key
  // with values but no children lists as absent.
  bool ListRegistrySubkeys(const std::string& key, std::vector<std::string>* names) override {
    const std::string prefix = key + "\\";
    bool any = false;
    for (const auto& [path, values] : registry) {
      if (path.rfind(prefix, 0) != 0) continue;
      any = true;
      // When no further backslash follows, find returns npos and the length wraps to a huge value,
      // so substr takes the rest of the path.
      const std::string child = path.substr(prefix.size(), path.find('\\', prefix.size()) - prefix.size());
      if (names->empty() || names->back() != child) names->push_back(child);
    }
    return any;
  }
  // Only an exact key path matches; a key stored with an empty value map exists but yields no
  // values.
  bool ReadRegistryString(const std::string& key, const std::string& value, std::string* out) override {
    auto k = registry.find(key);
    if (k == registry.end()) return false;
    auto v = k->second.find(value);
    if (v == k->second.end()) return false;
    *out = v->second;
    return true;
  }
  bool ReadRegistryDword(const std::string& key, const std::string& value, uint32_t* out) override {
    std::string text;
    if (!ReadRegistryString(key, value, &text)) return false;
    *out = static_cast<uint32_t>(std::stoul(text));
    return true;
  }

  bool listFails = false;
  std::vector<StorageInterface> disks;
  std::vector<StorageInterface> cdRoms;
  std::map<std::string, uint32_t> numbers;
  // Per-path count of QueryStorageDeviceNumber calls still to fail before lookups in numbers are
  // allowed.
  std::map<std::string, int> failuresLeft;
  std::map<std::string, int> queries;
  uint32_t driveMask = 0;
  std::string removable;
  uint32_t major = 10;
  std::map<std::string, std::map<std::string, std::string>> registry;  // DWORDs as decimal text
};

// A null friendlyName leaves hasFriendlyName false and the name untouched; a hardware ID is always
// set, by default that of a USBSTOR disk.
StorageInterface Disk(const char* path, const char* friendlyName,
                      const char* hardwareId = "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00") {
  StorageInterface entry;
  entry.path = path;
  entry.hasFriendlyName = friendlyName != nullptr;
  if (friendlyName != nullptr) entry.friendlyName = friendlyName;
  entry.hasHardwareId = true;
  entry.hardwareId = hardwareId;
  return entry;
}

class WindowsSourceTest : public ::testing::Test {
 protected:
  WindowsSourceTest() {
    // The raw pointer stays valid because source owns the fake for the whole test.
    auto owned = std::make_unique<FakeFacts>();
    facts = owned.get();
    source = std::make_unique<KVWindowsStorageSource>(std::move(owned));
    // Drive C: fixed disk 0; drive E: removable, the ICE's disk 2.
    facts->disks = {Disk(kIcePath, "DEVERUR USB-MSDC_DISK_A USB Device")};
    // The interface and volume E: share device number 2, which is how the disk is matched to its
    // drive letter.
    facts->numbers = {{kIcePath, 2}, {"\\\\.\\C:", 0}, {"\\\\.\\E:", 2}};
    // Bit n stands for drive letter 'A' + n: bit 2 is C: and bit 4 is E:.
    facts->driveMask = (1u << 2) | (1u << 4);
    facts->removable = "E";
    // Entry "0" names an unrelated device; only entry "1" leads to the parent key below.
    facts->registry[kServiceKey] = {{"Count", "2"}, {"0", "USB\\VID_0781&PID_5567\\4C530001"}, {"1", kParentId}};
    // "Port_#0004.Hub_#0003" is what the first test expects to read back as hub 3 and port 4.
    facts->registry[kParentKey] = {{"LocationInformation", "Port_#0004.Hub_#0003"}, {"Driver", kDriver}};
    morvid::platform::SetDebugOutputSink(
        [](void* context, const char* text) { static_cast<std::string*>(context)->append(text); }, &debugText);
  }
  // Clears the sink so it cannot write into debugText after the fixture is gone.
  ~WindowsSourceTest() override { morvid::platform::SetDebugOutputSink(nullptr, nullptr); }

  std::vector<C_KVUsbDeviceInfo> Collect(bool expectListed = true) {
    std::vector<C_KVUsbDeviceInfo> records;
    // lastError is a fixture member, so an error from an earlier call stays visible unless the
    // source overwrites it.
    EXPECT_EQ(source->CollectDevices(test::IceFilter(), &records, &lastError), expectListed);
    return records;
  }

  FakeFacts* facts;
  std::unique_ptr<KVWindowsStorageSource> source;
  std::string debugText;
  uint32_t lastError = 0;
};

TEST_F(WindowsSourceTest, BuildsTheRecordOfAUsbDisk) {
  const auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  const C_KVUsbDeviceInfo& r = records[0];
  EXPECT_STREQ(r.GetSerialNumber(), "0123456789abcdef");
  EXPECT_STREQ(r.GetVolumePath(), "\\\\.\\E:");
  EXPECT_STREQ(r.GetNodePath(), "\\\\.\\E:");
  EXPECT_STREQ(r.GetInterfacePath(), kIcePath);
  EXPECT_STREQ(r.GetHardwareId(), "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00");
  EXPECT_STREQ(r.GetDriverKey(), kDriver);
  // Vendor and product IDs come from the hexadecimal VID_ and PID_ fields of kParentId.
  EXPECT_EQ(r.GetVendorId(), 0x1D6B);
  EXPECT_EQ(r.GetProductId(), 0x0104);
  EXPECT_EQ(r.GetHubNumber(), 3);
  EXPECT_EQ(r.GetPortNumber(), 4);
  // The path's "rev_1.00" does not give a revision number; it stays kUnknownNumber.
  EXPECT_EQ(r.GetRevision(), kUnknownNumber);
  EXPECT_EQ(lastError, 0u);
  EXPECT_NE(debugText.find("FrdNm: DEVERUR USB-MSDC_DISK_A USB Device Vol: E, DkNum:2\n"), std::string::npos);
  EXPECT_NE(debugText.find("[KVUSB]Found Hub/Port ! ParentID: USB\\VID_1D6B&PID_0104\\0123456789ABCDEF Driver: " +
                           std::string(kDriver) + " VID: 0x1d6b PID: 0x104 Hub: 3 Port: 4\n"),
            std::string::npos);
  EXPECT_EQ(facts->queries["\\\\.\\C:"], 0);  // a fixed drive is never asked
}

TEST_F(WindowsSourceTest, SkipsDisksNotNamedUsbAndCountsDeviceNumberAttempts) {
  // Neither added interface gives a record: one is not a USB storage path and the other has no
  // friendly name.
  facts->disks.push_back(Disk("\\\\?\\scsi#disk&ven_ata&rev_1#0000000000000000&0#{x}", "Samsung SSD 860"));
  facts->disks.push_back(Disk("\\\\?\\usbstor#disk&rev_1#1111111111111111&0#{x}", nullptr));
  // Succeeding on the third query shows the source tries the device number up to three times.
  facts->failuresLeft[kIcePath] = 2;  // succeeds at the third attempt
  EXPECT_EQ(Collect().size(), 1u);
  EXPECT_EQ(facts->queries[kIcePath], 3);

  facts->failuresLeft[kIcePath] = 3;  // every attempt fails
  EXPECT_TRUE(Collect().empty());
  // After three failures the interface is dropped and the error of the last attempt, 5, is
  // reported.
  EXPECT_EQ(lastError, 5u);
}

TEST_F(WindowsSourceTest, CdRomInterfaceGetsNoDriveLetter) {
  facts->disks.clear();
  // A CD-ROM interface still yields a record, but without a volume or node path.
  facts->cdRoms = {Disk(kIcePath, nullptr, "USBSTOR\\CdRomDEVERUR_USB-MSDC_DISK_A_1.00")};
  const auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].GetVolumePath(), "");
  EXPECT_STREQ(records[0].GetNodePath(), "");
}

TEST_F(WindowsSourceTest, ParentFoundByPrefixOrMissingLeavesNumbersUnknown) {
  // The instance ID no longer ends with the serial; the parent is found instead through a
  // ParentIdPrefix value equal to it.
  facts->registry[kServiceKey] = {{"Count", "1"}, {"0", "USB\\VID_1D6B&PID_0104\\5&2f3a&0&4"}};
  facts->registry["SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1D6B&PID_0104\\5&2f3a&0&4"] = {
      {"ParentIdPrefix", "0123456789ABCDEF"}};
  auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].GetVendorId(), 0x1D6B);
  EXPECT_EQ(records[0].GetHubNumber(), kUnknownNumber);  // no LocationInformation

  // Without the service key no parent is found, yet the record is still built with unknown
  // numbers.
  facts->registry.erase(kServiceKey);
  records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].GetVendorId(), kUnknownNumber);
  EXPECT_EQ(records[0].GetPortNumber(), kUnknownNumber);
}

TEST_F(WindowsSourceTest, OlderSystemsNeedARegisteredInstanceWithZeroConfigFlags) {
  // An OS major version below the default 10 switches the source to the older path, which also
  // needs the USBSTOR instance key.
  facts->major = 5;
  facts->registry[kServiceKey]["1"] = "USB\\Vid_1d6b&Pid_0104\\0123456789ABCDEF";
  // The parent key exists but has no values, so no location can be read from it.
  facts->registry["SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_1d6b&Pid_0104\\0123456789ABCDEF"] = {};
  const std::string instanceKey =
      "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR\\Disk&Ven_DEVERUR&Prod_USB-MSDC_DISK_A&Rev_1.00\\0123456789ABCDEF&0";
  EXPECT_TRUE(Collect().empty());  // not registered: no record, no error
  EXPECT_EQ(lastError, 0u);

  // ConfigFlags is stored as decimal text and read through ReadRegistryDword.
  facts->registry[instanceKey] = {{"HardwareID", "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00"}, {"ConfigFlags", "0"}};
  auto records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].GetVendorId(), 0x1D6B);
  EXPECT_EQ(records[0].GetHubNumber(), kUnknownNumber);  // location not read on older systems

  // Any flags other than "0" drop the device and report kResultConfigFlags instead of leaving
  // lastError at 0.
  facts->registry[instanceKey]["ConfigFlags"] = "32";
  EXPECT_TRUE(Collect().empty());
  EXPECT_EQ(lastError, kResultConfigFlags);
}

TEST_F(WindowsSourceTest, NoInterfaceListMeansTheSourceCannotStart) {
  facts->listFails = true;
  // CollectDevices must return false when the interface list cannot be read; Collect checks that.
  Collect(false);
}

}  // namespace
}  // namespace kvusb
