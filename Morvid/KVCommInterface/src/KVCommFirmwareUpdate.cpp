// The firmware update before each flash download: the tool configuration and
// boot script loaded once per process, the log folder, the boot script run on
// an ICE in boot mode, the wait for the ICE to come back, and the commands
// that put the ICE and the target into debug mode.
#include <atomic>
#include <string>

#include "chipconfig/ChipCatalogue.h"
#include "fileutil/PathUtil.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"
#include "scriptparser/ToolFolders.h"

namespace kvcomm {
namespace {

constexpr char kToolConfigName[] = "\\zuvo.ini";
constexpr char kBootScriptName[] = "\\Zuvo.conf";
constexpr char kConfFolderName[] = "\\conf";
constexpr char kLogFolderName[] = "\\log";

constexpr uint8_t kDebugEntryCode = 4;
constexpr uint32_t kFirmwareCheckedWaitMs = 500;

constexpr int kInDebugMode = 1;
constexpr int kNotInDebugMode = 0;

// Set while the library is loaded and until a download has loaded the tool
// configuration and parsed the boot script; shared by every link object.
std::atomic<bool> configurationMissing{true};

}  // namespace

void KVCommInterface::ForgetLoadedConfiguration() { configurationMissing = true; }

void KVCommInterface::SetApplicationDirectory(std::string directory) {
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  applicationDirectory_ = std::move(directory);
}

std::string KVCommInterface::ApplicationDirectory() const {
  if (!applicationDirectory_.empty()) return applicationDirectory_;
  return CutAtLastSeparator(morvid::platform::ExecutablePath());
}

std::string KVCommInterface::ConfigDirectory() const {
  if (!applicationDirectory_.empty()) return applicationDirectory_ + kConfFolderName;
  return ToolConfigFolder(ApplicationDirectory());
}

std::string KVCommInterface::LogDirectory() const {
  if (!applicationDirectory_.empty()) return applicationDirectory_ + kLogFolderName;
  C_CLString directory;
  GetAppDirectory(directory);
  return WritableLogFolder(directory.str());
}

void KVCommInterface::Sleep(uint32_t milliseconds) {
  if (sleep_) {
    sleep_(milliseconds);
  } else {
    morvid::platform::SleepMs(milliseconds);
  }
}

bool KVCommInterface::PrepareFirmwareUpdate() {
  Print("begin download fw:\n");
  const std::string directory = ConfigDirectory();
  const std::string configPath = directory + kToolConfigName;
  const std::string scriptPath = directory + kBootScriptName;

  const std::string logDirectory = LogDirectory();
  morvid::platform::DebugOutput(configPath.c_str());
  morvid::platform::DebugOutput(scriptPath.c_str());
  if (!IsDirectory(logDirectory.c_str()) && CreateAllDirectories(logDirectory.c_str()) != 0) {
    constexpr char kMessage[] = "System error(CreateAllDirectories)!!!\n";
    Print("%s", kMessage);
    morvid::platform::DebugOutput(kMessage);
    return false;
  }

  if (configurationMissing) {
    if (!SetConfig(configPath.c_str())) {
      morvid::platform::DebugOutput("Set Config fail!!!\n");
      return false;
    }
    LoadDeviceSettings();
    // Parsed into a list of its own, so the steps held so far stay whole
    // until the new script has been read completely.
    ScriptActionList parsed;
    int cpuKind = kDefaultCpuKind;
    if (ParseBootScript(scriptPath.c_str(), &cpuKind, parsed) == 0) {
      morvid::platform::DebugOutput("Parse BootScript fail!!!\n");
      return false;
    }
    bootActions_ = std::move(parsed);
    configurationMissing = false;
  }
  return true;
}

bool KVCommInterface::ReconnectAfterBootScript() {
  if (ReleaseIndex(0) == 0) {
    Print("Failed to set device serial number!!\n");
    return false;
  }
  for (int attempt = 0; attempt < reenumerationAttempts_; ++attempt) {
    Sleep(kReenumerationWaitMs);
    if (FindDevices() == 1) return true;
  }
  return false;
}

int KVCommInterface::DownloadFirmware() {
  if (!PrepareFirmwareUpdate()) return kNotInDebugMode;

  // Without an answer the kind left from an earlier query may be wrong, and
  // the script must not be skipped (or run) on a guess.
  if (GetUsbDeviceType() != kvusb::kResultOk) return kNotInDebugMode;
  if (deviceKind_ == kDeviceKindBootMode) {
    if (RunBootActions(bootActions_) == 0) return kNotInDebugMode;
    if (!ReconnectAfterBootScript()) return kNotInDebugMode;
  }

  // The entry sequence is sent whole; the ICE's answers to it are not judged.
  SendControl(kControlFirmwareChecked);
  Sleep(kFirmwareCheckedWaitMs);
  const bool entryCommands = chipconfig::NeedsEntryCommand(profile_->ChipType());
  if (entryCommands) {
    const KVResult result = SendEntryCommand(kDebugEntryCode);
    morvid::platform::DebugOutputF("EntryCmd0:%d", static_cast<int>(result));
  }
  ResetDevice(true);
  if (entryCommands) {
    const KVResult result = SendEntryCommand(kDebugEntryCode);
    morvid::platform::DebugOutputF("EntryCmd1:%d", static_cast<int>(result));
  }
  ResetDevice(false);
  morvid::platform::DebugOutput("finished\r\n");
  return kInDebugMode;
}

}  // namespace kvcomm
