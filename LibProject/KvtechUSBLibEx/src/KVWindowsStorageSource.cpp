/*
 * Lists USB disk and CD-ROM storage interfaces on Windows through the UsbSystemFacts held in
 * facts_, which carries every OS and registry access. Disk interfaces are kept only when their
 * friendly name mentions USB, and are matched to a removable drive letter by storage device
 * number; CD-ROM interfaces get no letter. BuildInfoRecord parses serial and instance from the
 * interface path. On OS major versions below 6 it confirms the instance in the USBSTOR registry,
 * then fills in USB IDs, hub, port and driver key from the parent USB device.
 */
#include "kvusb/KVWindowsStorageSource.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

#include "kvusb/KVDeviceIdentity.h"
#include "kvusb/KVResult.h"
#include "morvid/platform/debug_output.h"

namespace kvusb {
namespace {

using morvid::platform::StorageInterface;
using morvid::platform::StorageInterfaceClass;

constexpr uint32_t kDeviceNumberAttempts = 3;
constexpr int kDriveLetterCount = 26;
constexpr uint32_t kFirstModernMajorVersion = 6;
constexpr const char* kUsbstorEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR";
constexpr const char* kUsbstorServiceEnumKey = "SYSTEM\\CurrentControlSet\\services\\USBSTOR\\Enum";
constexpr const char* kEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

std::string DriveText(char letter) {
  char drive[4];
  std::snprintf(drive, sizeof drive, "%c:", letter);
  return drive;
}

std::string VolumePath(char letter) {
  // Sized like the record's volumePath field so the result fits there; 'E' gives \\.\E:.
  char volume[sizeof(tagKVUsbDeviceInfoData::volumePath)];
  std::snprintf(volume, sizeof volume, "\\\\.\\%s", DriveText(letter).c_str());
  return volume;
}

// "USB\VID_%04X&PID_%04X"-style scans; the width bounds each number to 4 hex digits.
bool ScanTwoNumbers(const std::string& text, const char* format, uint32_t* first, uint32_t* second) {
  unsigned int a = 0;
  unsigned int b = 0;
  // Both numbers must convert or nothing is written; literal text in the format must match
  // exactly, including case, and text after the second number is ignored.
  if (std::sscanf(text.c_str(), format, &a, &b) != 2) return false;
  *first = a;
  *second = b;
  return true;
}

}  // namespace

KVWindowsStorageSource::KVWindowsStorageSource(std::unique_ptr<morvid::platform::UsbSystemFacts> facts)
    : facts_(std::move(facts)) {}

bool KVWindowsStorageSource::CollectDevices(const tagKVMassStorageFilter& filter,
                                            std::vector<C_KVUsbDeviceInfo>* records, uint32_t* lastError) {
  // Without facts_, or if either interface list fails, the call fails; disk records already
  // appended stay in *records.
  if (!facts_) return false;
  for (StorageInterfaceClass interfaceClass : {StorageInterfaceClass::kDisk, StorageInterfaceClass::kCdRom}) {
    std::vector<StorageInterface> interfaces;
    if (!facts_->ListInterfaces(interfaceClass, &interfaces)) return false;
    for (const StorageInterface& entry : interfaces) {
      char letter = 0;
      if (interfaceClass == StorageInterfaceClass::kDisk) {
        // Case-sensitive find: a friendly name without the exact text USB is skipped.
        if (!entry.hasFriendlyName || entry.friendlyName.find("USB") == std::string::npos) continue;
        uint32_t deviceNumber = 0;
        uint32_t osError = 0;
        bool known = false;
        // Up to three tries; if all fail, the last OS error goes to *lastError and the interface
        // is skipped.
        for (uint32_t attempt = 0; attempt < kDeviceNumberAttempts && !known; ++attempt) {
          known = facts_->QueryStorageDeviceNumber(entry.path, &deviceNumber, &osError);
        }
        if (!known) {
          *lastError = osError;
          continue;
        }
        // 0 when no removable drive has this number; the record is still built, just without a
        // volume path.
        letter = FindDriveLetter(deviceNumber);
        morvid::platform::DebugOutputF("FrdNm: %s Vol: %c, DkNum:%d\n", entry.friendlyName.c_str(), letter,
                                       static_cast<int>(deviceNumber));
      }
      if (!entry.hasHardwareId) continue;
      C_KVUsbDeviceInfo record;
      // CD-ROM interfaces reach here with letter 0; a record that cannot be built is skipped
      // without error.
      if (BuildInfoRecord(entry.path, entry.hardwareId, letter, &record, lastError)) records->push_back(record);
    }
  }
  return true;
}

char KVWindowsStorageSource::FindDriveLetter(uint32_t deviceNumber) {
  const uint32_t mask = facts_->LogicalDriveMask();
  for (int i = 0; i < kDriveLetterCount; ++i) {
    // Bit i stands for letter 'A'+i, so a mask of 0x14 checks C and E; only removable drives are
    // compared.
    if ((mask & (1u << i)) == 0) continue;
    const char letter = static_cast<char>('A' + i);
    if (!facts_->IsRemovableDrive(letter)) continue;
    uint32_t number = 0;
    uint32_t osError = 0;
    if (facts_->QueryStorageDeviceNumber(VolumePath(letter), &number, &osError) && number == deviceNumber) {
      return letter;
    }
  }
  return 0;
}

bool KVWindowsStorageSource::BuildInfoRecord(const std::string& devicePath, const std::string& hardwareId,
                                             char driveLetter, C_KVUsbDeviceInfo* record, uint32_t* lastError) {
  KVDevicePathParts parts;
  if (!ParseDevicePath(devicePath, &parts)) return false;
  // On older systems the instance must also be registered and enabled under USBSTOR, else no
  // record is made.
  if (facts_->OsMajorVersion() < kFirstModernMajorVersion &&
      !CheckRegisteredInstance(parts.instanceSegment, hardwareId, lastError)) {
    return false;
  }

  tagKVUsbDeviceInfoData data;
  ReadParentUsbDevice(parts.instanceSegment, &data);
  CopyText(data.serialNumber, parts.serialNumber);
  CopyText(data.interfacePath, devicePath);
  CopyText(data.hardwareId, hardwareId);
  data.deviceKind = kDeviceKindMassStorage;
  // With a letter, both volume and node path become \\.\E: style paths; without one they keep
  // data's defaults.
  if (driveLetter != 0) {
    const std::string volume = VolumePath(driveLetter);
    CopyText(data.volumePath, volume);
    CopyText(data.nodePath, volume);
  }
  *record = C_KVUsbDeviceInfo(data);
  return true;
}

bool KVWindowsStorageSource::CheckRegisteredInstance(const std::string& instanceSegment,
                                                     const std::string& hardwareId, uint32_t* lastError) {
  std::vector<std::string> typeKeys;
  if (!facts_->ListRegistrySubkeys(kUsbstorEnumKey, &typeKeys)) return false;
  for (const std::string& typeKey : typeKeys) {
    // Walks USBSTOR\<type>\<instance>; the instance name must equal the segment ignoring case, and
    // its HardwareID value must start with hardwareId, case-sensitively.
    const std::string typePath = std::string(kUsbstorEnumKey) + "\\" + typeKey;
    std::vector<std::string> instances;
    if (!facts_->ListRegistrySubkeys(typePath, &instances)) continue;
    for (const std::string& instance : instances) {
      if (!EqualsIgnoringCase(instance, instanceSegment)) continue;
      const std::string instancePath = typePath + "\\" + instance;
      std::string registeredId;
      if (!facts_->ReadRegistryString(instancePath, "HardwareID", &registeredId) ||
          !registeredId.starts_with(hardwareId)) {
        continue;
      }
      uint32_t configFlags = 0;
      // The first instance that matches decides: ConfigFlags must read as 0, otherwise *lastError
      // becomes kResultConfigFlags and the check fails without looking further.
      if (facts_->ReadRegistryDword(instancePath, "ConfigFlags", &configFlags) && configFlags == 0) return true;
      *lastError = kResultConfigFlags;
      return false;
    }
  }
  return false;
}

void KVWindowsStorageSource::ReadParentUsbDevice(const std::string& instanceSegment,
                                                 tagKVUsbDeviceInfoData* data) {
  uint32_t count = 0;
  // The USBSTOR service Enum key lists parent device IDs in values named 0 up to Count-1; with no
  // Count, data is left untouched.
  if (!facts_->ReadRegistryDword(kUsbstorServiceEnumKey, "Count", &count)) return;
  const bool modern = facts_->OsMajorVersion() >= kFirstModernMajorVersion;
  for (uint32_t n = 0; n < count; ++n) {
    std::string parentId;
    if (!facts_->ReadRegistryString(kUsbstorServiceEnumKey, std::to_string(n), &parentId)) continue;
    const std::string parentKey = kEnumKey + parentId;
    const std::size_t slash = parentId.rfind('\\');
    const std::string_view lastComponent =
        slash == std::string::npos ? std::string_view(parentId) : std::string_view(parentId).substr(slash + 1);
    std::string prefix;
    // A parent matches when the instance segment starts with the last component of its ID, or,
    // failing that, with its ParentIdPrefix value, both ignoring case.
    const bool matches =
        (!lastComponent.empty() && StartsWithIgnoringCase(instanceSegment, lastComponent)) ||
        (facts_->ReadRegistryString(parentKey, "ParentIdPrefix", &prefix) && !prefix.empty() &&
         StartsWithIgnoringCase(instanceSegment, prefix));
    if (!matches) continue;

    uint32_t vendor = kUnknownNumber;
    uint32_t product = kUnknownNumber;
    // Modern systems accept either VID_/PID_ or Vid_/Pid_ spelling, older ones only Vid_/Pid_;
    // e.g. USB\VID_1A2B&PID_3C4D\... gives 0x1A2B and 0x3C4D. The fields change only when both
    // numbers scan.
    const bool numbers = modern ? (ScanTwoNumbers(parentId, "USB\\VID_%4X&PID_%4X", &vendor, &product) ||
                                   ScanTwoNumbers(parentId, "USB\\Vid_%4X&Pid_%4X", &vendor, &product))
                                : ScanTwoNumbers(parentId, "USB\\Vid_%4X&Pid_%4X", &vendor, &product);
    if (numbers) {
      data->usbVendor = static_cast<uint16_t>(vendor);
      data->usbProduct = static_cast<uint16_t>(product);
    }
    std::string location;
    uint32_t port = 0;
    uint32_t hub = 0;
    // Numbers are read as hex, so Port_#0010.Hub_#0002 gives port 16 and hub 2; read only on
    // modern systems.
    if (modern && facts_->ReadRegistryString(parentKey, "LocationInformation", &location) &&
        ScanTwoNumbers(location, "Port_#%4X.Hub_#%4X", &port, &hub)) {
      data->portNumber = static_cast<uint16_t>(port);
      data->hubNumber = static_cast<uint16_t>(hub);
    }
    std::string driver;
    if (facts_->ReadRegistryString(parentKey, "Driver", &driver)) CopyText(data->driverKey, driver);
    morvid::platform::DebugOutputF(
        "[KVUSB]Found Hub/Port ! ParentID: %s Driver: %s VID: 0x%x PID: 0x%x Hub: %d Port: %d\n", parentId.c_str(),
        driver.c_str(), static_cast<unsigned>(data->usbVendor), static_cast<unsigned>(data->usbProduct),
        static_cast<int>(data->hubNumber), static_cast<int>(data->portNumber));
    // Only the first matching parent is used.
    return;
  }
}

}  // namespace kvusb
