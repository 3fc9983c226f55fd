#include "Capabilities.h"

#include "BoundedText.h"
#include "CoreState.h"
#include "HostLink.h"
#include "OptionBlock.h"
#include "TargetSettings.h"
#include "chipconfig/ChipCatalogue.h"
#include "morvid/platform/host_window.h"

namespace morvid {
namespace {

// The host's option buffer: room for any "-S%d -B%d -O%d" text.
constexpr size_t kOptionBufferCapacity = 64;
constexpr uint32_t kCpu8051 = 8051;

uint32_t TargetSettingsPage(MorvidSetupRequest* request) {
  Options().ParseOptionString(request->deviceName, request->optionBuffer);
  if (OpenTargetSettings(request->projectPath) != 1) return 0;
  Options().FormatOptionString(request->optionBuffer, kOptionBufferCapacity);
  return 1;
}

uint32_t FlashDownloadSetupPage(MorvidSetupRequest* request) {
  Options().ParseOptionString(request->deviceName, request->optionBuffer);
  if (RunFlashDownloadSetup() != platform::kIdOk) return 0;
  Options().FormatOptionString(request->optionBuffer, kOptionBufferCapacity);
  if ((Options().DownloadOptions() & (kOptionErase | kOptionProgram | kOptionVerify)) == 0) {
    HostMessageBox("Nothing to do. All Download Functions are now disabled.", "Flash Download Warning",
                   platform::kBoxIconWarning | platform::kBoxOk);
  }
  return 1;
}

uint32_t SelectChipFromRequest(const MorvidSetupRequest* request) {
  const BoundedText primary(request->deviceName1);
  const BoundedText secondary(request->deviceName2);
  chipconfig::SelectChip(primary.c_str(), secondary.c_str());
  return 0;
}

}  // namespace

uint32_t CapabilityDispatch(uint32_t code, MorvidSetupRequest* request) {
  switch (code) {
    case 2:
      return kCpu8051;
    case 100:
      return 1;
    case 1:
      return request != nullptr ? TargetSettingsPage(request) : 0;
    case 109:
      return request != nullptr ? SelectChipFromRequest(request) : 0;
    case 110:
      return request != nullptr ? FlashDownloadSetupPage(request) : 0;
    default:
      return 0;
  }
}

uint32_t PrepareProject(MorvidProjectRecord* record, uint32_t code) {
  if (code != 2 || record == nullptr) return 0;
  Core().projectRecord.store(record);
  const BoundedText selected(record->selectedDevice);
  const BoundedText optionText(record->optionString);
  Options().ParseOptionString(selected.c_str(), optionText.c_str());
  const BoundedText primary(record->deviceName1);
  const BoundedText secondary(record->deviceName2);
  chipconfig::SelectChip(primary.c_str(), secondary.c_str());
  return static_cast<uint32_t>(EnsureProjectConfig(record->projectFolder));
}

}  // namespace morvid
