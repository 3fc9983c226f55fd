#include "FlashDownload.h"

#include <cstdio>

#include "HostLink.h"
#include "IceSession.h"
#include "OptionBlock.h"
#include "TargetProfile.h"
#include "chipconfig/ChipCatalogue.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/system.h"

namespace morvid {
namespace {

constexpr uint8_t kControlDownloadDone = 7;

// Brings the ICE into debug mode. The firmware update and entry sequence
// driven by the boot script is not part of this build, so the ICE cannot be
// prepared and the download is refused.
bool DownloadFirmware() { return false; }

bool CheckTarget() {
  kvcomm::KVCommInterface& link = IceLink();
  const int count = link.GetDeviceCount();
  HostPrint("*** Successful: %d\n", count);
  for (int i = 0; i < count; ++i) {
    char line[300];
    std::snprintf(line, sizeof line, "Device [%02d] Find--->SN: %s\n", i, link.GetDeviceSerial(i).c_str());
    HostPrint("*** Successful: %s\n", line);
  }
  uint8_t family = 0;
  if (link.ReadTargetByte8(0, family) != 0) {
    HostPrint("*** No Device\n");
    return false;
  }
  uint8_t type = 0;
  if (link.ReadTargetByte8(1, type) != 0) {
    HostPrint("*** Target not found\n");
    return false;
  }
  const int32_t selected = chipconfig::ChipType();
  int32_t code = chipconfig::IdentifyChip(family, type, [&link](uint8_t* value) {
    return link.ReadTargetByte(0x4004, *value) == 0;
  });
  if (family == 0x73 && type == 2 && (selected == chipconfig::kChipTK7320 || selected == chipconfig::kChipTK7310)) {
    code = selected;
  }
  if (code != selected) {
    HostPrint("*** Target match error.\n");
    return false;
  }
  uint8_t marker = 0;
  link.ReadTargetByte(0x400D, marker);
  if (marker == 0x00 || marker == 0x55 || marker == 0xAA || marker == 0xFF) HostPrint("*** Invalid device\n");
  if (link.SetBreakpoint(0, 1, 2) != 0) return false;
  platform::SleepMs(1);
  link.ResetDevice(false);
  return true;
}

}  // namespace

uint32_t ConnectAndErase() {
  HostPrint("device is connecting...\n");
  if (!DownloadFirmware()) {
    HostError("Programming failed. Device in programming socket does not response.");
    return 1;
  }
  if (!CheckTarget()) {
    HostError("Programming failed. This device is not supported");
    return 1;
  }
  return 0;
}

uint32_t ProgramAndVerify() {
  // Without a prepared connection (ConnectAndErase) nothing can be programmed.
  HostError("Programming failed. Device in programming socket does not response.");
  IceLink().SendControlAndWait(kControlDownloadDone);
  CloseIce();
  return 1;
}

}  // namespace morvid
