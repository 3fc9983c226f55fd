// The tool configuration: one process-wide configuration object (an INI
// document, the device identity and the chip-type list) behind one re-entrant
// lock, offered as plain functions. None of them throws.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "fileutil/C_CLString.h"
#include "fileutil/IniFile.h"
#include "fileutil/PathUtil.h"
#include "scriptparser/ChipOptions.h"
#include "scriptparser/ScriptAction.h"

// Identity of the ICE as the tool configuration names it.
struct DeviceIdentity {
  int32_t diskType = 0;
  int32_t tableType = 0;
  C_CLString vendor;
  C_CLString product;
};

// CPU kind of a script without a "CPU" section.
constexpr int kDefaultCpuKind = 14;

class ConfigAccess {
 public:
  virtual ~ConfigAccess() = default;

  bool SetConfig(const char* path);
  // Takes the chip-type list (when the document has a "ChipType" section)
  // and the device identity from the loaded document.
  bool LoadDeviceSettings();
  int GetDevNum();
  // The code at a position of the chip-type list LoadDeviceSettings took, also
  // after a later SetConfig loaded a file without that section. 0 while no
  // list was ever taken; the index itself when it lies outside the list.
  int GetChipTypeAt(int index);
  int ReadChipOptions(ChipOptions* options);
  int WriteChipOptions(const ChipOptions* options);

  const DeviceIdentity& GetDeviceIdentity() const { return m_identity; }
  const std::vector<int32_t>& GetChipTypes() const { return m_chipTypes; }

 protected:
  C_CLIniFile m_ini;
  DeviceIdentity m_identity;
  std::vector<int32_t> m_chipTypes;
  bool m_chipTypesLoaded = false;  // a "ChipType" section was ever taken
};

class BootScriptParse : public ConfigAccess {
 public:
  // Appends the steps of the script to `actions` and stores its CPU kind.
  // 1 on success; 0 (list and CPU kind untouched) when the path is null or
  // empty, the file cannot be loaded, or a step is malformed.
  int ParseBootScript(const char* path, int* cpuKind, ScriptActionList& actions);
  // The same for a script held in memory: `text` is read as ParseBootScript
  // reads a file holding those bytes; 0 only when a step is malformed.
  int ParseBootScriptText(std::string_view text, int* cpuKind, ScriptActionList& actions);

 private:
  int ParseLoadedScript(C_CLIniFile& script, int* cpuKind, ScriptActionList& actions);
};

// The key of an option byte in the project file's chip option section
// ("LOCK_ENABLE" for byte 0); nullptr past the record.
const char* ChipOptionKeyName(std::size_t optionByte);

// Locked function-style interface over the shared configuration object.
bool SetConfig(const char* path);
bool LoadDeviceSettings();
int GetDevNum();
int GetChipTypeAt(int index);
int ReadChipOptions(ChipOptions* options);
int WriteChipOptions(const ChipOptions* options);
int ParseBootScript(const char* path, int* cpuKind, ScriptActionList& actions);
// Directory of the running executable, without trailing separator.
C_CLString& GetAppDirectory(C_CLString& directory);
// The identity read by the last LoadDeviceSettings (a copy, taken under the lock).
DeviceIdentity GetDeviceIdentity();
