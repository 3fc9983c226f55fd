/*
 * Translates between USBSTOR-style hardware IDs and SCSI vendor and product text.
 * MakeUsbstorHardwareId builds a prefix plus fixed-width fields padded with '_',
 * ParseHardwareIdentity reads vendor and product back with the padding stripped, and
 * PassesIdentityCheck compares those with the filter's text. ParseDevicePath takes the instance
 * segment and serial from an interface path.
 */
#include "kvusb/KVDeviceIdentity.h"

namespace kvusb {
namespace {

std::string_view DropTrailing(std::string_view text, std::string_view characters) {
  const std::size_t end = text.find_last_not_of(characters);
  // If the text is empty or every character is trimmable, the result is empty.
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// Filter text against hardware-ID text: same length, equal characters, a
// blank of the filter matching "_".
bool IdentityTextMatches(std::string_view filterText, std::string_view idText) {
  const std::string_view wanted = DropTrailing(filterText, " _");
  // Compares case-sensitively; e.g. filter text "MY DISK  " matches MY_DISK. An empty filter text
  // matches nothing here, because parsed vendor and product are never empty.
  if (wanted.size() != idText.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const char w = wanted[i] == ' ' ? '_' : wanted[i];
    if (w != idText[i]) return false;
  }
  return true;
}

std::string Padded(std::string_view text, std::size_t width) {
  // Truncates to width, turns blanks into '_' and pads with '_', so "AB C" at width 6 becomes
  // AB_C__.
  std::string out(text.substr(0, width));
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  out.resize(width, '_');
  return out;
}

}  // namespace

bool ParseHardwareIdentity(std::string_view hardwareId, KVScsiIdentity* identity) {
  std::string_view rest;
  if (hardwareId.starts_with(kHardwareIdDiskPrefix)) {
    rest = hardwareId.substr(kHardwareIdDiskPrefix.size());
  } else if (hardwareId.starts_with(kHardwareIdCdRomPrefix)) {
    rest = hardwareId.substr(kHardwareIdCdRomPrefix.size());
  } else {
    return false;
  }
  const std::string_view vendor = DropTrailing(rest.substr(0, kHardwareIdVendorWidth), "_");
  const std::string_view product =
      rest.size() > kHardwareIdVendorWidth
          ? DropTrailing(rest.substr(kHardwareIdVendorWidth, kHardwareIdProductWidth), "_")
          : std::string_view{};
  // A missing or all-padding vendor or product rejects the ID and leaves *identity untouched; the
  // revision field is not read.
  if (vendor.empty() || product.empty()) return false;
  identity->vendor.assign(vendor);
  identity->product.assign(product);
  return true;
}

bool PassesIdentityCheck(std::string_view hardwareId, const tagKVMassStorageFilter& filter) {
  KVScsiIdentity identity;
  // Unparseable IDs fail even when identityFlag is 0, which otherwise accepts any parseable ID.
  if (!ParseHardwareIdentity(hardwareId, &identity)) return false;
  if (filter.identityFlag == 0) return true;
  return IdentityTextMatches(filter.scsiVendor, identity.vendor) &&
         IdentityTextMatches(filter.scsiProduct, identity.product);
}

std::string MakeUsbstorHardwareId(bool cdRom, std::string_view vendor, std::string_view product,
                                  std::string_view revision) {
  std::string id(cdRom ? kHardwareIdCdRomPrefix : kHardwareIdDiskPrefix);
  id += Padded(vendor, kHardwareIdVendorWidth);
  id += Padded(product, kHardwareIdProductWidth);
  id += Padded(revision, kHardwareIdRevisionWidth);
  return id;
}

bool ParseDevicePath(std::string_view devicePath, KVDevicePathParts* parts) {
  const std::size_t rev = devicePath.find("rev");
  if (rev == std::string_view::npos) return false;
  const std::size_t first = devicePath.find('#', rev);
  if (first == std::string_view::npos) return false;
  const std::size_t second = devicePath.find('#', first + 1);
  if (second == std::string_view::npos) return false;
  // The serial is read within the path: a path too short for it gives nothing.
  if (devicePath.size() - (first + 1) < kSerialNumberLength) return false;
  // The instance is the text between the two '#' after "rev"; the serial is the
  // kSerialNumberLength characters after the first '#', which may run past the second.
  parts->instanceSegment.assign(devicePath.substr(first + 1, second - first - 1));
  parts->serialNumber.assign(devicePath.substr(first + 1, kSerialNumberLength));
  return true;
}

}  // namespace kvusb
