// Boot script parsing: "CPU" section to CPU kind, "Step..." sections to
// ScriptAction records in file order.
#include <string>
#include <string_view>

#include "fileutil/NumberText.h"
#include "scriptparser/ConfigAccess.h"
#include "scriptparser/ScriptPath.h"
#include "scriptparser/ToolFolders.h"

namespace {

constexpr const char kCpuSection[] = "CPU";
constexpr const char kCpuKey[] = "CPU";
constexpr std::string_view kStepPrefix = "Step";
constexpr const char kRegisterNumKey[] = "RegisterNum";

struct CpuKindName {
  const char* name;
  int kind;
};
// The value of the "CPU" section's "CPU" key is matched against these names, ignoring case. An
// unknown name keeps the starting kind, kDefaultCpuKind (14), which is also the kind of
// "GPL32xxx".
constexpr CpuKindName kCpuKinds[] = {
    {"TK73XX", 0},      {"GPL162002A", 10}, {"GPL162004A", 11}, {"GPL162005A", 12},  {"GPL162xxA", 13},
    {"GPL32xxx", 14},   {"CPU_TLA7328", 15}, {"GPL328xx", 16},  {"GPL162xxB", 17},   {"GPL162006A", 18},
};

int32_t Decimal(const char* v) { return ToInt32(v, 10); }
int32_t HexSigned(const char* v) { return ToInt32(v, 16); }
uint32_t HexUnsigned(const char* v) { return ToUInt32(v, 16); }

using Apply = void (*)(ScriptAction&, const char* value, const std::string& appDirectory);

// Pairs a key name with the lambda that stores its value. Some key pairs write the same field
// (Address/StartAddress, Length/AppSize, CommandID/ChipSubType, CodeFile/CodeSrcFile). Keys are
// applied in section order, so the later key of such a pair wins.
struct StepKey {
  const char* name;
  Apply apply;
};

// Keys of a step section (matched ignoring case); "RegisterNum" and its pairs
// are handled by the step parser itself.
const StepKey kStepKeys[] = {
    {"ActionType", [](ScriptAction& a, const char* v, const std::string&) { a.actionType = Decimal(v); }},
    {"ChipType", [](ScriptAction& a, const char* v, const std::string&) { a.chipTypeIndex = Decimal(v); }},
    {"Disabled", [](ScriptAction& a, const char* v, const std::string&) { a.disabled = Decimal(v); }},
    {"AutoEraseBeforeWrite", [](ScriptAction& a, const char* v, const std::string&) { a.eraseBeforeWrite = Decimal(v); }},
    {"Address", [](ScriptAction& a, const char* v, const std::string&) { a.address = HexUnsigned(v); }},
    {"StartAddress",
     [](ScriptAction& a, const char* v, const std::string&) { a.address = static_cast<uint32_t>(HexSigned(v)); }},
    {"Length", [](ScriptAction& a, const char* v, const std::string&) { a.length = Decimal(v); }},
    {"AppSize", [](ScriptAction& a, const char* v, const std::string&) { a.length = HexSigned(v); }},
    {"ReadBackVerify", [](ScriptAction& a, const char* v, const std::string&) { a.readBackVerify = Decimal(v); }},
    {"CheckSumVerify", [](ScriptAction& a, const char* v, const std::string&) { a.checksumVerify = Decimal(v); }},
    {"ReadbackOption", [](ScriptAction& a, const char* v, const std::string&) { a.readbackOption = Decimal(v); }},
    {"ChecksumOption", [](ScriptAction& a, const char* v, const std::string&) { a.checksumOption = Decimal(v); }},
    {"NorFlashManufacturer",
     [](ScriptAction& a, const char* v, const std::string&) { a.norFlashManufacturer = Decimal(v); }},
    {"CommandID", [](ScriptAction& a, const char* v, const std::string&) { a.commandId = v; }},
    {"ChipSubType", [](ScriptAction& a, const char* v, const std::string&) { a.commandId = v; }},
    {"CodeFile", [](ScriptAction& a, const char* v, const std::string& d) { a.codeFile = ResolveScriptPath(v, d); }},
    {"CodeSrcFile", [](ScriptAction& a, const char* v, const std::string& d) { a.codeFile = ResolveScriptPath(v, d); }},
    {"ChipTypeOption", [](ScriptAction& a, const char* v, const std::string&) { a.chipTypeOption = v; }},
    {"Remark", [](ScriptAction& a, const char* v, const std::string&) { a.remark = v; }},
    {"ActionAlias", [](ScriptAction& a, const char* v, const std::string&) { a.actionAlias = v; }},
    {"CodeDestFile",
     [](ScriptAction& a, const char* v, const std::string& d) { a.codeDestFile = ResolveScriptPath(v, d); }},
    {"DataLength", [](ScriptAction& a, const char* v, const std::string&) { a.dataLength = Decimal(v); }},
    {"SwitchBlock", [](ScriptAction& a, const char* v, const std::string&) { a.switchBlock = Decimal(v); }},
    {"EnableBootWrite", [](ScriptAction& a, const char* v, const std::string&) { a.enableBootWrite = Decimal(v); }},
    {"BCHCount", [](ScriptAction& a, const char* v, const std::string&) { a.bchCount = Decimal(v); }},
    {"BadBlkCnt", [](ScriptAction& a, const char* v, const std::string&) { a.badBlockCount = Decimal(v); }},
    {"BootCodeCnt", [](ScriptAction& a, const char* v, const std::string&) { a.bootCodeCount = Decimal(v); }},
    {"StartNumber", [](ScriptAction& a, const char* v, const std::string&) { a.startNumber = Decimal(v); }},
    {"StartSerialAddr",
     [](ScriptAction& a, const char* v, const std::string&) { a.startSerialAddress = HexUnsigned(v); }},
    {"IncreOrDecreNum", [](ScriptAction& a, const char* v, const std::string&) { a.increOrDecreNum = Decimal(v); }},
    {"EndNumber", [](ScriptAction& a, const char* v, const std::string&) { a.endNumber = Decimal(v); }},
    {"SerialNumChar", [](ScriptAction& a, const char* v, const std::string&) { a.serialNumChar = v; }},
};

// Any section whose name starts with "Step", ignoring case, counts as a step, such as "step1" or
// "Step" alone. The rest of the name is not checked.
bool IsStepSection(std::string_view name) {
  return name.size() >= kStepPrefix.size() && EqualsNoCase(name.substr(0, kStepPrefix.size()), kStepPrefix);
}

// The first matching row sets the kind; without a match cpuKind keeps its current value.
void ApplyCpuKind(const char* value, int& cpuKind) {
  for (const CpuKindName& entry : kCpuKinds) {
    if (EqualsNoCase(value, entry.name)) {
      cpuKind = entry.kind;
      return;
    }
  }
}

// Fills `action` from the keys of one step section. False when "RegisterNum"
// asks for more pairs than the record holds or than keys follow it.
bool ParseStep(C_CLIniFile& script, const char* section, const std::string& appDirectory, ScriptAction& action) {
  action.stepName = section;
  const C_CLStringArray* keys = script.GetKeys(section);
  // A section without keys still yields a step: stepName is set and every other field keeps its
  // default.
  if (!keys) return true;
  const int keyCount = keys->GetSize();
  for (int k = 0; k < keyCount; ++k) {
    const char* key = keys->GetAt(k);
    const char* value = script.GetString(section, key, "");
    if (EqualsNoCase(key, kRegisterNumKey)) {
      // The decimal value is cut to 16 bits, so 65537 becomes 1 before the range checks.
      const uint16_t pairs = static_cast<uint16_t>(Decimal(value));
      // Both the cap of 100 pairs and the keys left after this one are checked. Example: keys
      // [RegisterNum, REG0_ADDRE, REG0_VALUE] with k = 0 leave 2 keys, enough for 1 pair. A count
      // of 2 fails, and the whole script is rejected.
      if (pairs > kMaxRegisterPairs || 2 * static_cast<int>(pairs) > keyCount - 1 - k) return false;
      // A later "RegisterNum" replaces the whole list, so no pair of an
      // earlier one survives beyond the new count.
      action.registerCount = pairs;
      action.registerAddresses.fill(0);
      action.registerValues.fill(0);
      // Pairs are taken by position: the next two keys are consumed as pair j even when their
      // names differ. A mismatched name leaves that entry 0, and the consumed key is not applied
      // as any other key.
      for (uint16_t j = 0; j < pairs; ++j) {
        const char* addressKey = keys->GetAt(++k);
        if (EqualsNoCase(addressKey, "REG" + std::to_string(j) + "_ADDRE")) {
          action.registerAddresses[j] = HexUnsigned(script.GetString(section, addressKey, ""));
        }
        const char* valueKey = keys->GetAt(++k);
        if (EqualsNoCase(valueKey, "REG" + std::to_string(j) + "_VALUE")) {
          action.registerValues[j] = HexUnsigned(script.GetString(section, valueKey, ""));
        }
      }
      // k now points at the last consumed pair key, so the outer loop resumes after the pairs.
      continue;
    }
    // Keys not in kStepKeys are ignored.
    for (const StepKey& entry : kStepKeys) {
      if (EqualsNoCase(key, entry.name)) {
        entry.apply(action, value, appDirectory);
        break;
      }
    }
  }
  return true;
}

}  // namespace

int BootScriptParse::ParseBootScript(const char* path, int* cpuKind, ScriptActionList& actions) {
  // A null or empty path is rejected before any load is attempted.
  if (!path || !*path) return 0;
  C_CLIniFile script(path);
  if (!script.Load()) return 0;
  return ParseLoadedScript(script, cpuKind, actions);
}

int BootScriptParse::ParseBootScriptText(std::string_view text, int* cpuKind, ScriptActionList& actions) {
  C_CLIniFile script;
  // The result of LoadText is not checked, so this variant fails only on a malformed step.
  script.LoadText(text);
  return ParseLoadedScript(script, cpuKind, actions);
}

int BootScriptParse::ParseLoadedScript(C_CLIniFile& script, int* cpuKind, ScriptActionList& actions) {
  C_CLString appDirectory;
  GetAppDirectory(appDirectory);
  // Files under the host's "conf" are taken from the configuration folder in
  // use, which may be an installed one.
  const std::string configFolder = ToolConfigFolder(appDirectory.str());
  // Replaces a resolved step path with its place in the configuration folder in use. Paths outside
  // the host's "conf" come back unchanged.
  auto relocate = [&](C_CLString& file) {
    file = C_CLString(RelocateIntoConfigFolder(file.str(), appDirectory.str(), configFolder));
  };

  int kind = kDefaultCpuKind;
  // Steps are gathered locally, so a malformed step leaves the caller's list and cpuKind
  // untouched. The caller's list receives all steps only after every section has passed.
  ScriptActionList parsed;
  for (int s = 0; s < script.GetSectionCount(); ++s) {
    const std::string name = script.GetSectionName(s);
    if (EqualsNoCase(name, kCpuSection)) {
      ApplyCpuKind(script.GetString(kCpuSection, kCpuKey, ""), kind);
    } else if (IsStepSection(name)) {
      ScriptAction action;
      // One malformed step aborts the whole script.
      if (!ParseStep(script, name.c_str(), appDirectory.str(), action)) return 0;
      relocate(action.codeFile);
      relocate(action.codeDestFile);
      parsed.Add(action);
    }
  }
  // cpuKind may be null; the steps are still appended.
  if (cpuKind) *cpuKind = kind;
  actions.Append(parsed);
  return 1;
}
