/*
 * Lists the attached ICEs. Simulated ICEs from the environment are installed first. A USB
 * mass-storage search with the ICE's SCSI identity then collects each device's serial number.
 */
#include "ices/IceList.h"

#include "kvusb/KVDeviceManagerFactory.h"
#include "simice/simice.h"

namespace morvid::cli {
namespace {

constexpr char kVendor[] = "DEVERUR";
constexpr char kProduct[] = "USB-MSDC_DISK_A";

}  // namespace

IceListing ListIces() {
  IceListing listing;
  const simice::InstallResult simulated = simice::InstallFromEnvironment();
  // A failed simulation install ends the listing with ok false, before any USB search.
  if (!simulated.ok) {
    listing.error = simulated.error;
    return listing;
  }
  std::unique_ptr<kvusb::I_KVMassStorageDeviceManager> manager = kvusb::CreateMassStorageDeviceManager();
  manager->SetScsiIdentity(kVendor, kProduct);
  const kvusb::KVResult result = manager->Enumerate();
  // kResultConfigFlags still counts as a finished search, so its devices are listed.
  if (result != kvusb::kResultOk && result != kvusb::kResultConfigFlags) {
    listing.error = "the USB device search failed";
    return listing;
  }
  for (int i = 0; i < manager->GetDeviceCount(); ++i) listing.serials.push_back(manager->GetDeviceSerial(i));
  listing.ok = true;
  return listing;
}

}  // namespace morvid::cli
