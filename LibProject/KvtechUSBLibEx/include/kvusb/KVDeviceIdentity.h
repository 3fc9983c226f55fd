// The identity of a USB disk as its hardware ID carries it, and the pieces of
// an interface path the info record is built from. Shared by every source of
// info records so one identity check serves all of them.
//
// Hardware ID form: "USBSTOR\Disk" or "USBSTOR\CdRom", then 8 characters of
// SCSI vendor and 16 of SCSI product padded with "_", then the revision.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "kvusb/KVEnumerationFilter.h"

namespace kvusb {

constexpr std::string_view kHardwareIdDiskPrefix = "USBSTOR\\Disk";
constexpr std::string_view kHardwareIdCdRomPrefix = "USBSTOR\\CdRom";
constexpr std::size_t kHardwareIdVendorWidth = 8;
constexpr std::size_t kHardwareIdProductWidth = 16;
constexpr std::size_t kHardwareIdRevisionWidth = 4;
constexpr std::size_t kSerialNumberLength = 16;  // characters after the instance "#"

struct KVScsiIdentity {
  std::string vendor;   // trailing "_" removed
  std::string product;  // trailing "_" removed
};

// Splits the hardware ID. False without one of the two prefixes or when the
// vendor or the product is empty after dropping its trailing "_".
bool ParseHardwareIdentity(std::string_view hardwareId, KVScsiIdentity* identity);

// The identity check: the hardware ID parses, and with the filter's identity
// flag set its vendor and product equal the filter's texts exactly (case-
// sensitive; trailing blanks and "_" of the filter texts ignored; a blank in a
// filter text matches "_").
bool PassesIdentityCheck(std::string_view hardwareId, const tagKVMassStorageFilter& filter);

// "USBSTOR\Disk" (or "USBSTOR\CdRom") + vendor padded with "_" to 8 + product
// padded to 16 + revision padded to 4; blanks become "_", longer texts are cut.
std::string MakeUsbstorHardwareId(bool cdRom, std::string_view vendor, std::string_view product,
                                  std::string_view revision);

struct KVDevicePathParts {
  std::string instanceSegment;  // between the first "#" after "rev" and the next "#"
  std::string serialNumber;     // the 16 characters after that first "#"
};

// False when "rev", either "#" or the 16 serial characters are missing.
bool ParseDevicePath(std::string_view devicePath, KVDevicePathParts* parts);

// Copies at most N-1 characters and terminates; the rest of `target` is zeroed.
template <std::size_t N>
void CopyText(char (&target)[N], std::string_view text) {
  const std::size_t count = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(target, 0, N);
  std::memcpy(target, text.data(), count);
}

}  // namespace kvusb
