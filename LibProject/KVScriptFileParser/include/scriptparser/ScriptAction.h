// One step of a boot script and the ordered list of steps. The default values
// of the fields are the values a step starts from before its keys are read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fileutil/C_CLString.h"

constexpr std::size_t kMaxRegisterPairs = 100;

// Numbers of the "ActionType" key.
enum ScriptActionType : int32_t {
  ACT_READ = 0,
  ACT_WRITE = 1,
  ACT_ERASE = 2,
  ACT_JUMP = 3,
  ACT_INITNAND = 4,
  ACT_RESETDEVICE = 5,
  ACT_SETNONMOUNT = 6,
  ACT_SENDCOMMAND = 7,
  ACT_LOWLEVELFORMAT = 8,
  ACT_CHIPERASE = 9,
  ACT_APPINIT = 10,
  ACT_SETAPPVARIABLE = 11,
  ACT_NANDFLASH = 12,
  ACT_ERASEALLBLK = 13,
  ACT_WRITESERIALNUMBER = 14,
  ACT_PROBE_FIRMWARE = 15,
  ACT_BACKUPSERIALNUMBER = 16,
  ACT_DELAYCOMMAND = 17,
  ACT_WRITEROMCODE = 18,
  ACT_HeaderWrite = 19,
  ACT_BootloaderWrite = 20,
  ACT_APPFORMAT = 21,
};

struct ScriptAction {
  int32_t actionType = 0;             // "ActionType"
  int32_t chipTypeIndex = 0;          // "ChipType": position in the tool configuration's "ChipType" section
  int32_t disabled = 0;               // "Disabled": non-zero skips the step
  int32_t eraseBeforeWrite = 0;       // "AutoEraseBeforeWrite"
  uint32_t address = 0;               // "Address", "StartAddress" (hexadecimal)
  int32_t length = 0;                 // "Length" (decimal), "AppSize" (hexadecimal)
  int32_t readBackVerify = 0;         // "ReadBackVerify"
  int32_t checksumVerify = 0;         // "CheckSumVerify"
  int32_t readbackOption = 0;         // "ReadbackOption"
  int32_t checksumOption = 0;         // "ChecksumOption"
  int32_t norFlashManufacturer = 0;   // "NorFlashManufacturer"
  C_CLString commandId;               // "CommandID", "ChipSubType"
  C_CLString codeFile;                // "CodeFile", "CodeSrcFile" (resolved path)
  C_CLString stepName;                // the section's name
  C_CLString chipTypeOption;          // "ChipTypeOption"
  C_CLString remark;                  // "Remark"
  C_CLString actionAlias;             // "ActionAlias"
  C_CLString codeDestFile;            // "CodeDestFile" (resolved path)
  int32_t dataLength = 4;             // "DataLength"
  int32_t switchBlock = 0;            // "SwitchBlock"
  int32_t enableBootWrite = 0;        // "EnableBootWrite"
  int32_t bchCount = 0;               // "BCHCount"
  int32_t badBlockCount = 0;          // "BadBlkCnt"
  int32_t bootCodeCount = 0;          // "BootCodeCnt"
  int32_t startNumber = 0;            // "StartNumber"
  uint32_t startSerialAddress = 0;    // "StartSerialAddr" (hexadecimal)
  int32_t increOrDecreNum = 1;        // "IncreOrDecreNum"
  int32_t endNumber = 0xFFFF;         // "EndNumber"
  C_CLString serialNumChar;           // "SerialNumChar"
  uint16_t registerCount = 0;         // "RegisterNum"
  std::array<uint32_t, kMaxRegisterPairs> registerAddresses{};  // "REG%d_ADDRE"
  std::array<uint32_t, kMaxRegisterPairs> registerValues{};     // "REG%d_VALUE"

  // Field by field (adds nothing to the record's layout).
  friend bool operator==(const ScriptAction&, const ScriptAction&) = default;
};

// The caller's ordered, growable list of steps.
class ScriptActionList {
 public:
  std::size_t GetSize() const { return m_actions.size(); }
  // Entry i, or nullptr when i is outside the list.
  const ScriptAction* GetAt(std::size_t index) const {
    return index < m_actions.size() ? &m_actions[index] : nullptr;
  }
  void Add(const ScriptAction& action) { m_actions.push_back(action); }
  void Append(const ScriptActionList& other) {
    m_actions.insert(m_actions.end(), other.m_actions.begin(), other.m_actions.end());
  }
  void RemoveAll() { m_actions.clear(); }

  auto begin() const { return m_actions.begin(); }
  auto end() const { return m_actions.end(); }

 private:
  std::vector<ScriptAction> m_actions;
};
