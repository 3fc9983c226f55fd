/*
 * Lists USB-attached SCSI disks and CD-ROMs on Linux by walking sysfs, yielding records whose node
 * path is the device's sg node under devRoot_. Each SCSI device folder, in sorted order, is typed
 * and resolved to its USB ancestor for serial, vendor and product IDs and port path. It then gets
 * a USBSTOR-style hardware ID, and its sg node is probed for access. Both roots and the probe come
 * from the constructor; without a probe every node counts as openable.
 */
#include "kvusb/KVSysfsStorageSource.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "kvusb/KVDeviceIdentity.h"
#include "morvid/platform/debug_output.h"

namespace kvusb {
namespace {

namespace fs = std::filesystem;
using morvid::platform::DeviceNodeAccess;

// SCSI peripheral device types: 0 is a direct-access disk and 5 a CD/DVD device.
constexpr int kScsiTypeDisk = 0;
constexpr int kScsiTypeCdRom = 5;
constexpr const char* kScsiDevicesFolder = "bus/scsi/devices";
constexpr const char* kScsiGenericFolder = "scsi_generic";
constexpr const char* kUdevRuleName = "60-morvid-ice.rules";

// First line of a sysfs attribute with the blanks sysfs pads with removed.
std::optional<std::string> ReadAttribute(const fs::path& folder, const char* name) {
  std::ifstream file(folder / name);
  if (!file) return std::nullopt;
  std::string text;
  std::getline(file, text);
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  // An existing but blank attribute gives an empty string, not nullopt, so absence stays
  // distinguishable.
  if (begin == std::string::npos) return std::string();
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::optional<uint32_t> ParseNumber(std::string_view text, int base) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be a number in range: "1a2b" in base 16 gives 0x1A2B, while "", "12x" or a
  // 0x prefix give nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The nearest ancestor of `scsiDevice` that is a USB device (has idVendor and idProduct).
std::optional<fs::path> FindUsbParent(const fs::path& scsiDevice, const fs::path& sysRoot) {
  std::error_code error;
  // Stops at sysRoot or at the filesystem root; filesystem errors count as the file being absent.
  for (fs::path folder = scsiDevice.parent_path(); folder.has_relative_path() && folder != sysRoot;
       folder = folder.parent_path()) {
    if (fs::exists(folder / "idVendor", error) && fs::exists(folder / "idProduct", error)) return folder;
  }
  return std::nullopt;
}

// Port path "B-P1.P2...Pn": hub = B, port = Pn.
void ParsePortPath(const std::string& name, tagKVUsbDeviceInfoData* data) {
  const std::size_t dash = name.find('-');
  if (dash == std::string::npos) return;
  const std::size_t lastDot = name.rfind('.');
  // A dot counts only after the dash: "2-1.4" gives hub 2, port 4, and "3-2" gives hub 3, port 2;
  // unparsable names leave both fields untouched.
  const std::size_t portStart = (lastDot != std::string::npos && lastDot > dash ? lastDot : dash) + 1;
  const auto bus = ParseNumber(std::string_view(name).substr(0, dash), 10);
  const auto port = ParseNumber(std::string_view(name).substr(portStart), 10);
  if (!bus || !port) return;
  data->hubNumber = static_cast<uint16_t>(*bus);
  data->portNumber = static_cast<uint16_t>(*port);
}

std::optional<std::string> FindSgName(const fs::path& scsiDevice) {
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scsiDevice / kScsiGenericFolder, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (names.empty()) return std::nullopt;
  // Sorted so that, with several sg names, the same one is chosen on every run.
  std::sort(names.begin(), names.end());
  return names.front();
}

void ReportPermissionDenied(const std::string& node, const std::string& vendor, const std::string& product,
                            const std::string& serial) {
  char line[1024];
  std::snprintf(line, sizeof line,
                "[KVUSB]insufficient permissions: %s (%s %s, serial %s) cannot be opened for reading and writing. "
                "Install the udev rule %s into /etc/udev/rules.d, add your user to the plugdev group, "
                "log in again and re-plug the ICE.\n",
                node.c_str(), vendor.c_str(), product.c_str(), serial.c_str(), kUdevRuleName);
  std::fputs(line, stderr);
  morvid::platform::DebugOutput(line);
}

}  // namespace

KVSysfsStorageSource::KVSysfsStorageSource(std::string sysRoot, std::string devRoot, KVNodeProbe probe)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)), probe_(std::move(probe)) {}

bool KVSysfsStorageSource::CollectDevices(const tagKVMassStorageFilter& filter,
                                          std::vector<C_KVUsbDeviceInfo>* records, uint32_t* lastError) {
  std::error_code error;
  // Made canonical so FindUsbParent's walk over canonical device paths can stop on it.
  const fs::path sysRoot = fs::weakly_canonical(fs::path(sysRoot_), error);
  std::vector<fs::path> entries;
  // No SCSI bus folder means no SCSI devices, not a failure.
  for (const auto& entry : fs::directory_iterator(sysRoot / kScsiDevicesFolder, error)) {
    entries.push_back(entry.path());
  }
  // Sorted so records come out in a stable order.
  std::sort(entries.begin(), entries.end());

  for (const fs::path& entry : entries) {
    const auto typeText = ReadAttribute(entry, "type");
    if (!typeText) continue;  // hosts and targets carry no type
    const auto type = ParseNumber(*typeText, 10);
    if (!type || (*type != kScsiTypeDisk && *type != kScsiTypeCdRom)) continue;

    // Resolves the bus entry's link to the device's real folder, whose ancestors include the USB
    // device.
    const fs::path scsiDevice = fs::canonical(entry, error);
    if (error) continue;
    const auto usbDevice = FindUsbParent(scsiDevice, sysRoot);
    // No USB ancestor means the disk is not on USB, so it is skipped.
    if (!usbDevice) continue;

    const std::string vendor = ReadAttribute(scsiDevice, "vendor").value_or("");
    const std::string product = ReadAttribute(scsiDevice, "model").value_or("");
    const std::string revision = ReadAttribute(scsiDevice, "rev").value_or("");
    const std::string serial = ReadAttribute(*usbDevice, "serial").value_or("");
    if (serial.empty()) continue;  // the serial number is the device's name
    // Built in USBSTOR form so ParseHardwareIdentity can read vendor and product back for the
    // filter check.
    const std::string hardwareId = MakeUsbstorHardwareId(*type == kScsiTypeCdRom, vendor, product, revision);

    const auto sgName = FindSgName(scsiDevice);
    if (!sgName) {
      morvid::platform::DebugOutputF("[KVUSB]%s %s (serial %s) has no sg node; is the sg module loaded?\n",
                                     vendor.c_str(), product.c_str(), serial.c_str());
      continue;
    }
    // E.g. devRoot_ /dev and sg name sg1 give /dev/sg1.
    const std::string node = (fs::path(devRoot_) / *sgName).generic_string();
    const DeviceNodeAccess access = probe_ ? probe_(node) : DeviceNodeAccess::kOpenable;
    if (access == DeviceNodeAccess::kPermissionDenied) {
      // Reported only for devices that would pass the filter's identity check, so unrelated disks
      // stay quiet; other non-openable results are skipped silently.
      if (PassesIdentityCheck(hardwareId, filter)) ReportPermissionDenied(node, vendor, product, serial);
      continue;
    }
    if (access != DeviceNodeAccess::kOpenable) continue;

    tagKVUsbDeviceInfoData data;
    // Parsed as hex; a missing or malformed value leaves data's default.
    const auto idVendor = ParseNumber(ReadAttribute(*usbDevice, "idVendor").value_or(""), 16);
    const auto idProduct = ParseNumber(ReadAttribute(*usbDevice, "idProduct").value_or(""), 16);
    if (idVendor) data.usbVendor = static_cast<uint16_t>(*idVendor);
    if (idProduct) data.usbProduct = static_cast<uint16_t>(*idProduct);
    ParsePortPath(usbDevice->filename().string(), &data);
    CopyText(data.serialNumber, serial);
    CopyText(data.interfacePath, scsiDevice.generic_string());
    CopyText(data.hardwareId, hardwareId);
    CopyText(data.nodePath, node);
    // The enumerator later replaces this kind with the filter's.
    data.deviceKind = kDeviceKindMassStorage;
    records->push_back(C_KVUsbDeviceInfo(data));
  }
  return true;
}

}  // namespace kvusb
