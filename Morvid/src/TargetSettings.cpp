/*
 * Runs the target setup dialogs: the selected chip's Register Config dialog over a configuration
 * file, and the Flash Download Setup dialog. OpenTargetSettings uses the tool template, or for a
 * project a file in the project folder made from the template. It loads that file with SetConfig,
 * opens the chip's project options, and runs the dialog modally with two adapters. OptionBlockPort
 * routes download-option edits to the driver's option block, and ProjectOptionsSave writes the
 * options and chip header when OK saves. Both dialogs are owned by the host window held in the
 * core state.
 */
#include "TargetSettings.h"

#include <string>
#include <utility>

#include "CoreState.h"
#include "FlashDownloadSetupDialog.h"
#include "OptionBlock.h"
#include "chipconfig/AdminDialogs.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigHeader.h"
#include "chipconfig/OptionClass.h"
#include "chipconfig/ProjectConfigFile.h"
#include "chipconfig/ProjectOptions.h"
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
  // A backslash wins over a slash: "C:/x\y/z" cuts at the backslash and gives "C:/x"; a slash is
  // looked for only when there is no backslash.
  if (cut == std::string::npos) cut = projectPath.find_last_of('/');
  return cut == std::string::npos ? projectPath : projectPath.substr(0, cut);
}

// OK's save: the options into the loaded project file, then the header of
// the chip into the host's include folder.
class ProjectOptionsSave : public chipconfig::OptionsSave {
 public:
  ProjectOptionsSave(chipconfig::ProjectOptions& options, std::string path)
      : m_options(options), m_path(std::move(path)) {}
  bool Save() override {
    if (!chipconfig::SaveProjectOptions(m_options)) return false;
    // The header is written only after the options were saved, and its outcome does not change the
    // result.
    chipconfig::WriteConfigHeader();
    return true;
  }
  std::string FileName() const override { return m_path; }

 private:
  chipconfig::ProjectOptions& m_options;
  std::string m_path;
};

}  // namespace

int OpenTargetSettings(const char* projectPath) {
  const std::string templatePath = chipconfig::ConfigTemplatePath();
  std::string configPath = templatePath;
  if (projectPath != nullptr) {
    // For "D:\p\demo.uvproj" this is "D:\p\Kv73ProjCfg.ini"; a path without a separator gets the
    // file name appended to the whole text.
    configPath = ProjectFolderOf(projectPath) + kProjectFileInFolder;
    const int ensured = chipconfig::EnsureProjectConfig(configPath.c_str(), templatePath);
    // Codes from EnsureProjectConfig other than ready are passed back unchanged, before any
    // configuration is loaded.
    if (ensured != chipconfig::kProjectConfigReady) return ensured;
  }
  if (!SetConfig(configPath.c_str())) return kConfigurationNotLoadable;

  chipconfig::ProjectOptions options;
  const chipconfig::RegisterConfigMember* member =
      chipconfig::MemberOf(chipconfig::OptionClassOf(chipconfig::ChipType()));
  // No dialog is shown when the chip's option class has no Register Config member or its project
  // options cannot be opened.
  if (member == nullptr || !chipconfig::OpenProjectOptions(chipconfig::ChipType(), &options)) return kNoDialog;

  OptionBlockPort downloadOptions;
  // The save object holds a reference to options; both live on this frame until the modal dialog
  // returns.
  ProjectOptionsSave save(options, configPath);
  chipconfig::RegisterConfigDialog dialog(*member, options.model, downloadOptions, save,
                                          chipconfig::AdminPasswordSettingOf(templatePath));
  return platform::RunModalDialog(Core().host.window.load(), dialog);
}

int RunFlashDownloadSetup() {
  FlashDownloadSetupDialog dialog(Options());
  return platform::RunModalDialog(Core().host.window.load(), dialog);
}

}  // namespace morvid
