/*
 * Answers the host's capability codes and prepares a project before a download. CapabilityDispatch
 * maps each code to a constant or a page: code 2 reports the 8051 CPU, 100 answers 1, 1 and 110
 * open the target settings and flash download pages, and 109 selects the chip; a null request
 * answers 0. Each page first parses the host's option text into Options() and writes the values
 * back into the host's buffer only when the page succeeds. PrepareProject keeps the project
 * record, applies its options and chip, makes sure the project configuration file exists and loads
 * it, then converts the output hex file to binary.
 */
#include "Capabilities.h"

#include <string>

#include "BoundedText.h"
#include "CoreState.h"
#include "HostLink.h"
#include "OptionBlock.h"
#include "ProgramImage.h"
#include "TargetSettings.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "scriptparser/ConfigAccess.h"
#include "morvid/platform/host_window.h"

namespace morvid {
namespace {

// The host's option buffer: room for any "-S%d -B%d -O%d" text.
constexpr size_t kOptionBufferCapacity = 64;
constexpr uint32_t kCpu8051 = 8051;
constexpr char kProjectFileName[] = "Kv73ProjCfg.ini";
constexpr char kHexExtension[] = ".hex";
constexpr int kProjectFileNotCreatable = -1;
constexpr uint32_t kProjectNotLoadable = 2;

// Parsing before the page opens lets it show the host's current values; when the page does not
// answer 1, the buffer is not rewritten and 0 is answered.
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
  // A confirmed page with none of erase, program or verify selected still answers 1; the warning
  // only tells the user that the next download will do nothing.
  if ((Options().DownloadOptions() & (kOptionErase | kOptionProgram | kOptionVerify)) == 0) {
    HostMessageBox("Nothing to do. All Download Functions are now disabled.", "Flash Download Warning",
                   platform::kBoxIconWarning | platform::kBoxOk);
  }
  return 1;
}

// The answer is always 0, whatever chip the names select.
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

// Only code 2 with a record is handled, and anything else answers 0. The record is kept so that
// shutdown can write the option string back into it.
uint32_t PrepareProject(MorvidProjectRecord* record, uint32_t code) {
  if (code != 2 || record == nullptr) return 0;
  Core().projectRecord.store(record);
  const BoundedText selected(record->selectedDevice);
  const BoundedText optionText(record->optionString);
  Options().ParseOptionString(selected.c_str(), optionText.c_str());
  const BoundedText primary(record->deviceName1);
  const BoundedText secondary(record->deviceName2);
  chipconfig::SelectChip(primary.c_str(), secondary.c_str());

  // The folder text ends with its separator; the file name is appended as is.
  if (record->projectFolder == nullptr) return static_cast<uint32_t>(kProjectFileNotCreatable);
  // The folder must end with its separator, e.g. "proj/" gives "proj/Kv73ProjCfg.ini"; without it
  // the name would run into the last folder name.
  const std::string projectFile = std::string(record->projectFolder) + kProjectFileName;
  const int ensured = chipconfig::EnsureProjectConfig(projectFile.c_str());
  // A nonzero result from EnsureProjectConfig goes straight to the host, so its values share the
  // answer range with 2 and 8051.
  if (ensured != 0) return static_cast<uint32_t>(ensured);
  if (!SetConfig(projectFile.c_str())) return kProjectNotLoadable;
  chipconfig::SilentEncode();
  const BoundedText output(record->outputPath);
  // The hex file's name is the output path plus ".hex", e.g. "out/app" becomes "out/app.hex".
  ConvertHexToBin((std::string(output.c_str()) + kHexExtension).c_str());
  // Success answers 8051, the same value that capability code 2 reports.
  return kCpu8051;
}

}  // namespace morvid
