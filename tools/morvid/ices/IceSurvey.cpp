/*
 * Builds the list of ICEs for `morvid list`. It first installs any simulated ICEs the environment
 * asks for, then searches the USB mass-storage devices that carry the ICE's SCSI vendor and
 * product. Each device found is selected by its serial and asked its device kind, and only one in
 * debug mode then has its target's two identity bytes read and matched against the chip catalogue.
 * Every device gives one IceDescription, with `problem` set at the step that failed, and each is
 * released by index after its queries. Only a failure of the simulation setup or of the search
 * leaves `ok` false, with an empty list.
 */
#include "ices/IceSurvey.h"

#include <memory>

#include "chipconfig/ChipCatalogue.h"
#include "kvcomm/IceLinkTypes.h"
#include "kvcomm/KVCommInterface.h"
#include "kvusb/KVDeviceManagerFactory.h"
#include "simice/simice.h"

namespace morvid::cli {
namespace {

constexpr char kVendor[] = "DEVERUR";
constexpr char kProduct[] = "USB-MSDC_DISK_A";
// Target addresses of the two identity bytes, read in this order by Identify.
constexpr uint8_t kFamilyByte = 0;
constexpr uint8_t kTypeByte = 1;
constexpr uint16_t kFamilyOptionRegister = 0x4004;  // tells TK91xx models apart

// For example, Failure("the device-kind query", 5) gives "the device-kind query failed (result
// 5)".
std::string Failure(const char* what, kvusb::KVResult result) {
  return std::string(what) + " failed (result " + std::to_string(result) + ")";
}

// Reads the family byte and then the type byte, stopping at the first failed read; a failure sets
// only `problem` and leaves `identified` false. On success the bytes are stored and handed to the
// catalogue, which may call back to read the option register. A code of 0 means the catalogue has
// no model for them, so `chips` stays empty.
void Identify(kvcomm::KVCommInterface& link, IceDescription* ice) {
  uint8_t family = 0;
  uint8_t type = 0;
  kvusb::KVResult result = link.ReadTargetByte8(kFamilyByte, family);
  if (result == kvusb::kResultOk) result = link.ReadTargetByte8(kTypeByte, type);
  if (result != kvusb::kResultOk) {
    ice->problem = Failure("reading the target's identity", result);
    return;
  }
  ice->identified = true;
  ice->family = family;
  ice->type = type;
  // The callback reports false when the register read fails, so the catalogue can tell a failed
  // read from a read value.
  const int32_t code = chipconfig::IdentifyChip(family, type, [&link](uint8_t* value) {
    return link.ReadTargetByte(kFamilyOptionRegister, *value) == kvusb::kResultOk;
  });
  if (code == 0) return;
  // The catalogue's own choice goes first; any other models with the same bytes follow it.
  ice->chips.push_back(chipconfig::ModelOf(code).name);
  // TK91xx models sharing the bytes were told apart by register 0x4004.
  if (chipconfig::ModelOf(code).family == chipconfig::ChipFamily::kTK91xx) return;
  // Starts at 1 because code 0 stands for no model. Every other catalogue model whose family and
  // type bytes both match is added, in catalogue order.
  for (int32_t other = 1; other < chipconfig::kChipCodeCount; ++other) {
    const chipconfig::ChipModel& model = chipconfig::ModelOf(other);
    if (other != code && model.identity.family == family && model.identity.type == type) ice->chips.push_back(model.name);
  }
}

}  // namespace

const char* IceModeName(IceMode mode) {
  switch (mode) {
    case IceMode::kBoot: return "boot";
    case IceMode::kDebug: return "debug";
    // Covers kUnknown, the mode of an ICE that could not be opened or queried.
    default: return "unknown";
  }
}

IceSurvey SurveyIces() {
  IceSurvey survey;
  // Runs before the device manager is made, so that the search below starts only after any
  // simulated ICEs are installed; main sets MORVID_SIM from --sim before calling this.
  const simice::InstallResult simulated = simice::InstallFromEnvironment();
  if (!simulated.ok) {
    survey.error = simulated.error;
    return survey;
  }
  kvcomm::KVCommInterface link(kvusb::CreateMassStorageDeviceManager());
  kvusb::I_KVMassStorageDeviceManager* manager = link.Manager();
  // Limits the search to disks with the ICE's SCSI identity.
  manager->SetScsiIdentity(kVendor, kProduct);
  const kvusb::KVResult enumerated = manager->Enumerate();
  // kResultConfigFlags is accepted as a finished search, just like kResultOk.
  if (enumerated != kvusb::kResultOk && enumerated != kvusb::kResultConfigFlags) {
    survey.error = "the USB device search failed";
    return survey;
  }
  for (int i = 0; i < manager->GetDeviceCount(); ++i) {
    IceDescription ice;
    ice.serial = manager->GetDeviceSerial(i);
    // Only a return of 1 counts as selected; any other value leaves the mode unknown.
    if (manager->SelectBySerial(ice.serial.c_str()) != 1) {
      ice.problem = "the ICE cannot be opened";
    } else if (const kvusb::KVResult result = link.GetUsbDeviceType(); result != kvusb::kResultOk) {
      ice.problem = Failure("the device-kind query", result);
    } else if (link.GetDeviceKind() == kvcomm::kDeviceKindBootMode) {
      ice.mode = IceMode::kBoot;  // its boot loader cannot read the target
    } else {
      ice.mode = IceMode::kDebug;
      Identify(link, &ice);
    }
    // Reached on every branch, so each device is released whether or not its queries succeeded.
    manager->ReleaseIndex(i);
    survey.ices.push_back(ice);
  }
  // Finding no ICE is still a successful survey; RunList turns the empty list into its own
  // failure.
  survey.ok = true;
  return survey;
}

}  // namespace morvid::cli
