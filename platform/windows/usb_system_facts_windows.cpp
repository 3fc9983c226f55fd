// The Windows system facts of USB disk enumeration: SetupDi interface lists
// with their friendly names and hardware IDs, IOCTL_STORAGE_GET_DEVICE_NUMBER,
// logical drives and drive types, the OS major version, and registry reads
// under HKEY_LOCAL_MACHINE. One plain system query per call.
#include <windows.h>
#include <setupapi.h>
#include <winioctl.h>

#include <vector>

#include "morvid/platform/usb_system_facts.h"

namespace morvid::platform {
namespace {

// Disk and CD-ROM device interface classes.
constexpr GUID kDiskInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// ListInterfaces uses this class for every interface class other than kDisk.
constexpr GUID kCdRomInterfaceClass = {0x53F56308, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// Longer property values make the read fail rather than come back cut off.
constexpr DWORD kPropertyBytes = 512;
constexpr DWORD kRegistryTextBytes = 1024;

bool ReadProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, std::string* out) {
  // The two spare zero bytes beyond the size passed to SetupDi keep the text terminated even when
  // the property fills all 512 bytes.
  std::vector<BYTE> buffer(kPropertyBytes + 2, 0);
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, property, &type, buffer.data(), kPropertyBytes, nullptr)) {
    return false;
  }
  *out = reinterpret_cast<const char*>(buffer.data());  // a multi-string's first string
  return true;
}

class WindowsUsbSystemFacts final : public UsbSystemFacts {
 public:
  // Appends every present interface of the class to out without clearing it. An interface whose
  // detail cannot be read is skipped, and false comes back only when the device list itself cannot
  // be built.
  bool ListInterfaces(StorageInterfaceClass interfaceClass, std::vector<StorageInterface>* out) override {
    const GUID* classGuid = interfaceClass == StorageInterfaceClass::kDisk ? &kDiskInterfaceClass : &kCdRomInterfaceClass;
    HDEVINFO set = SetupDiGetClassDevsA(classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, classGuid, index, &interfaceData); ++index) {
      DWORD required = 0;
      // This first call only reports the detail size it needs, so its failure is expected and
      // ignored.
      SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr);
      // A size below the fixed header means the query gave nothing usable for this interface.
      if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
      std::vector<BYTE> detailBuffer(required, 0);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuffer.data());
      // cbSize must hold the fixed structure size, not the full length of the buffer.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      SP_DEVINFO_DATA device{};
      device.cbSize = sizeof device;
      if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, &device)) continue;
      StorageInterface entry;
      entry.path = detail->DevicePath;
      entry.hasFriendlyName = ReadProperty(set, &device, SPDRP_FRIENDLYNAME, &entry.friendlyName);
      entry.hasHardwareId = ReadProperty(set, &device, SPDRP_HARDWAREID, &entry.hardwareId);
      out->push_back(std::move(entry));
    }
    SetupDiDestroyDeviceInfoList(set);
    return true;
  }

  // Opening with no access rights is enough for this query. The handle is closed on both outcomes,
  // and osError is written only on failure.
  bool QueryStorageDeviceNumber(const std::string& path, uint32_t* deviceNumber, uint32_t* osError) override {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *osError = GetLastError();
      return false;
    }
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                    &returned, nullptr);
    if (!ok) *osError = GetLastError();
    CloseHandle(handle);
    if (!ok) return false;
    *deviceNumber = number.DeviceNumber;
    return true;
  }

  // Bit 0 is drive A:, so a mask of 0x14 means C: and E:.
  uint32_t LogicalDriveMask() override { return GetLogicalDrives(); }

  bool IsRemovableDrive(char letter) override {
    // Builds the root path, for example "E:\" from 'E'.
    const char root[] = {letter, ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_REMOVABLE;
  }

  uint32_t OsMajorVersion() override { return LOBYTE(LOWORD(GetVersion())); }

  // Appends to names without clearing it. Enumeration stops at the first call that does not
  // succeed, which includes reaching the end of the list. After each call, length holds the name's
  // character count without its terminator.
  bool ListRegistrySubkeys(const std::string& key, std::vector<std::string>* names) override {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    char name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumKeyExA(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names->emplace_back(name, length);
    }
    RegCloseKey(handle);
    return true;
  }

  bool ReadRegistryString(const std::string& key, const std::string& value, std::string* out) override {
    // The two spare zero bytes keep the text terminated when the value fills all 1024 bytes; a
    // longer value fails the query.
    std::vector<BYTE> buffer(kRegistryTextBytes + 2, 0);
    DWORD type = 0;
    if (!ReadValue(key, value, &type, buffer.data(), kRegistryTextBytes)) return false;
    // A multi-string yields its first string, and an expandable string is returned unexpanded.
    if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ) return false;
    *out = reinterpret_cast<const char*>(buffer.data());
    return true;
  }

  bool ReadRegistryDword(const std::string& key, const std::string& value, uint32_t* out) override {
    DWORD number = 0;
    DWORD type = 0;
    // A value that is not exactly REG_DWORD is rejected, even when the read itself succeeded.
    if (!ReadValue(key, value, &type, reinterpret_cast<BYTE*>(&number), sizeof number) || type != REG_DWORD) {
      return false;
    }
    *out = number;
    return true;
  }

 private:
  // Opens the key under HKEY_LOCAL_MACHINE on every call and closes it before returning, so no
  // registry handle outlives a query.
  static bool ReadValue(const std::string& key, const std::string& value, DWORD* type, BYTE* data, DWORD size) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    DWORD length = size;
    const LONG status = RegQueryValueExA(handle, value.c_str(), nullptr, type, data, &length);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
  }
};

}  // namespace

// The object holds no state, so each call is a fresh system query.
std::unique_ptr<UsbSystemFacts> CreateUsbSystemFacts() { return std::make_unique<WindowsUsbSystemFacts>(); }

}  // namespace morvid::platform
