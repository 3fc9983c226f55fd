// The connection: construction state, the SCSI identity searched for,
// discovery and selection of the ICE, and the one-time entry finish before
// the first memory read.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "chipconfig/ChipCatalogue.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/system.h"

namespace kvcomm {
namespace {

// These are used at construction and by SetDefaultScsiIdentity. FindDevices passes whichever
// identity is current to the manager before enumerating.
constexpr char kDefaultVendor[] = "DEVERUR";
constexpr char kDefaultProduct[] = "USB-MSDC_DISK_A";
constexpr uint8_t kEntryFinishCode = 4;
// A host names the ICE to use by its serial number in this environment
// variable; unset or empty selects the first ICE listed.
constexpr char kSerialVariable[] = "MORVID_ICE_SERIAL";

// Copies at most `chars` characters and always terminates (`out` holds chars + 1).
void CopyField(char* out, std::size_t chars, const char* text) {
  // For example, chars 3 with text "ABCDE" gives "ABC" plus a terminator in out[3]. Empty text
  // gives just the terminator. `text` must not be null.
  std::size_t n = 0;
  while (n < chars && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

}  // namespace

// `manager` may be null. Execute then returns kResultNoSuchDevice, and the device queries return
// 0, empty or failure.
KVCommInterface::KVCommInterface(std::unique_ptr<kvusb::I_KVMassStorageDeviceManager> manager)
    : manager_(std::move(manager)) {
  CopyField(scsiVendor_, kScsiVendorChars, kDefaultVendor);
  CopyField(scsiProduct_, kScsiProductChars, kDefaultProduct);
}

KVCommInterface::~KVCommInterface() = default;

void KVCommInterface::SetTargetProfile(ITargetProfile* profile) {
  // A null argument selects the built-in defaultProfile_ instead of storing null.
  profile_ = profile ? profile : &defaultProfile_;
}

void KVCommInterface::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // The flush makes each message appear immediately, even when stdout is buffered.
  std::fflush(stdout);
}

int KVCommInterface::SetScsiIdentity(const char* vendor, const char* product) {
  CopyField(scsiVendor_, kScsiVendorChars, vendor);
  CopyField(scsiProduct_, kScsiProductChars, product);
  return 0;
}

int KVCommInterface::SetDefaultScsiIdentity() {
  SetScsiIdentity(kDefaultVendor, kDefaultProduct);
  return 1;
}

int KVCommInterface::SetTransferMode(int32_t mode) {
  transferMode_ = mode;
  return 1;
}

int KVCommInterface::FindDevices() {
  Print("Find devices serial number with:\n");
  Print("\tSCSI Vid      : %s.\n", scsiVendor_);
  Print("\tSCSI Pid      : %s.\n", scsiProduct_);
  Print("\n");
  if (!manager_) {
    Print("Enumerate devices failed!!\n");
    return 0;
  }
  manager_->SetScsiIdentity(scsiVendor_, scsiProduct_);

  const KVResult enumerated = manager_->Enumerate();
  // kResultConfigFlags is treated as a successful enumeration.
  if (enumerated != kvusb::kResultOk && enumerated != kvusb::kResultConfigFlags) {
    Print("Enumerate devices failed!!\n");
    return 0;
  }

  const int count = manager_->GetDeviceCount();
  morvid::platform::DebugOutputF("icnt:%d\r\n", count);
  if (count == 0) {
    Print("No devices found.\n");
    return 0;
  }
  Print("%d device(s) found:\n", count);

  // Without the variable, the first listed serial is selected.
  std::string serial = manager_->GetDeviceSerial(0);
  const char* wanted = morvid::platform::GetEnv(kSerialVariable);
  if (wanted != nullptr && wanted[0] != '\0') {
    serial.clear();
    // Serials must match the variable exactly. The first match ends the search, and the variable's
    // text becomes the serial.
    for (int i = 0; i < count && serial.empty(); ++i) {
      if (manager_->GetDeviceSerial(i) == wanted) serial = wanted;
    }
    if (serial.empty()) {
      Print("No device with serial number \"%s\" (%s).\n", wanted, kSerialVariable);
      return 0;
    }
  }
  // Anything other than exactly 1 counts as a failed selection.
  if (manager_->SelectBySerial(serial.c_str()) != 1) {
    Print("Failed to set device serial number!!\n");
    return 0;
  }
  Print("SN: \"%s\" is selected.\n", serial.c_str());
  CopyField(serialNumber_, kSerialNumberChars, serial.c_str());
  // This clears any link-lost result, so CheckLink reports OK for the newly selected ICE.
  lastResult_.store(kvusb::kResultOk);
  return 1;
}

int KVCommInterface::GetDeviceCount() {
  const int count = manager_ ? manager_->GetDeviceCount() : 0;
  // This message is also printed when there is no manager.
  if (count == 0) Print("No devices found.\n");
  return count;
}

std::string KVCommInterface::GetDeviceSerial(int index) {
  return manager_ ? manager_->GetDeviceSerial(index) : std::string();
}

int KVCommInterface::ReleaseIndex(int index) { return manager_ ? manager_->ReleaseIndex(index) : 0; }

// AccessMemory calls this before every read, but it does work only while entryPending_ is set. It
// sends the finish code when the chip needs an entry command, then a normal reset. Both results
// are ignored, the flag is cleared, and it always returns OK.
KVResult KVCommInterface::FinishEntry() {
  if (!entryPending_) return kvusb::kResultOk;
  if (chipconfig::NeedsEntryCommand(profile_->ChipType())) {
    const KVResult result = SendEntryCommand(kEntryFinishCode);
    morvid::platform::DebugOutputF("EntryCmd1:%d", static_cast<int>(result));
  }
  ResetDevice(false);
  entryPending_ = false;
  return kvusb::kResultOk;
}

}  // namespace kvcomm
