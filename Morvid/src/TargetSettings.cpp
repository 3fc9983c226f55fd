#include "TargetSettings.h"

#include <string>

#include "CoreState.h"
#include "FlashDownloadSetupDialog.h"
#include "OptionBlock.h"
#include "chipconfig/AdminDialogs.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigHeader.h"
#include "chipconfig/ConfigWords.h"
#include "chipconfig/OptionModel.h"
#include "chipconfig/ProjectConfigFile.h"
#include "chipconfig/RegisterConfigDialog.h"
#include "morvid/platform/dialog.h"
#include "scriptparser/ConfigAccess.h"

namespace morvid {
namespace {

constexpr int kNoDialog = 0;
constexpr int kConfigurationNotLoadable = 2;
constexpr const char kProjectFileInFolder[] = "\\Kv73ProjCfg.ini";

// The driver's DownloadOptions as the Register Config dialogs change them.
class OptionBlockPort : public chipconfig::DownloadOptionsPort {
 public:
  uint32_t Get() const override { return Options().DownloadOptions(); }
  void Set(uint32_t value) override { Options().SetDownloadOptions(value); }
};

// The folder of a project path: the text up to its last "\" (or "/"), or the
// whole text when it has neither.
std::string ProjectFolderOf(const std::string& projectPath) {
  std::size_t cut = projectPath.find_last_of('\\');
  if (cut == std::string::npos) cut = projectPath.find_last_of('/');
  return cut == std::string::npos ? projectPath : projectPath.substr(0, cut);
}

// The chip variant flags a confirmed dialog sets: TK7335's two boxes set
// both; TK9121 and TK9131 take only "Verify PRam" (their "MTP 16KB" is a
// hidden byte, and their selection decides Mtp16kFlag).
void UpdateVariantFlags(int32_t chipCode, const ChipOptions& record) {
  if (chipCode == chipconfig::kChipTK7335) chipconfig::SetMtp16kFlag(record.bytes[kOptWdtBtEn] != 0);
  if (chipCode == chipconfig::kChipTK7335 || chipCode == chipconfig::kChipTK9121 ||
      chipCode == chipconfig::kChipTK9131) {
    chipconfig::SetVerifyPramFlag(record.bytes[kOptWdtRstEn] != 0);
  }
}

}  // namespace

int OpenTargetSettings(const char* projectPath) {
  ChipOptions record{};
  const std::string templatePath = chipconfig::ConfigTemplatePath();
  std::string configPath = templatePath;
  if (projectPath != nullptr) {
    configPath = ProjectFolderOf(projectPath) + kProjectFileInFolder;
    const int ensured = chipconfig::EnsureProjectConfig(configPath.c_str(), templatePath);
    if (ensured != chipconfig::kProjectConfigReady) return ensured;
  }
  if (!SetConfig(configPath.c_str())) return kConfigurationNotLoadable;

  const int32_t chipCode = chipconfig::ChipType();
  chipconfig::OptionModel model = chipconfig::OptionModel::ForChip(chipCode);
  const chipconfig::RegisterConfigMember* member = chipconfig::MemberOf(model.Class());
  if (!model.IsValid() || member == nullptr) return kNoDialog;

  ReadChipOptions(&record);
  const bool fullFlagOpenedAsFull = model.OpenFullFlagAsFullProtection(record);
  if (model.TakesChipCode()) model.SetChipCode(chipCode);
  model.LoadOptions(&record);

  OptionBlockPort downloadOptions;
  chipconfig::RegisterConfigDialog dialog(*member, model, downloadOptions,
                                          chipconfig::AdminPasswordSettingOf(templatePath));
  const int result = platform::RunModalDialog(Core().host.window.load(), dialog);
  if (result != platform::kDialogOk) return result;

  model.StoreOptions(&record);
  if (fullFlagOpenedAsFull) record.bytes[kOptLockByte] = 1;
  UpdateVariantFlags(chipCode, record);
  WriteChipOptions(&record);
  chipconfig::ConfigWordBlock block{};
  model.CopyConfigWords(block);
  chipconfig::SetConfigWords(block);
  chipconfig::WriteConfigHeader();
  return result;
}

int RunFlashDownloadSetup() {
  FlashDownloadSetupDialog dialog(Options());
  return platform::RunModalDialog(Core().host.window.load(), dialog);
}

}  // namespace morvid
