// Parses arbitrary bytes as a boot script and checks the parse against the
// INI document of the same file:
//   - parsing is deterministic: a second parse gives the same CPU kind and
//     the same steps, field by field;
//   - a failed parse leaves the caller's list and CPU kind as they were;
//   - a successful one appends exactly one step per section whose name
//     starts with "Step" (any case), in file order, named after it, keeps
//     the entries already in the list, and yields a known CPU kind;
//   - every step's register count is within the arrays, and no register
//     pair beyond it is filled;
//   - texts taken as written (command id, chip type option, remark, alias,
//     serial characters) are each empty or the value of one of the step's
//     keys of that name: no step holds text that is not in the input;
//   - a code file is empty or the resolution of one of the step's values,
//     and a resolved path of the "./" or "../" kind holds no "." or ".."
//     component any more;
//   - the plain decimal fields of a step without register pairs hold the
//     number their last key's value starts with, or their reset value.
// The script is parsed from memory (ParseBootScriptText, the code the file
// parse runs once the file is read). For one input in kFileEvery, chosen by
// the input's bytes so that a crash file reproduces, it is also written to a
// file and parsed through ParseBootScript, which must give the same result,
// CPU kind and steps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/IniFile.h"
#include "scratch_dir.h"
#include "scriptparser/ConfigAccess.h"
#include "scriptparser/ScriptPath.h"

namespace {

constexpr size_t kFileEvery = 16;

void Check(bool property) {
  if (!property) std::abort();
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string Text(const C_CLString& text) { return text.str(); }

bool SameStep(const ScriptAction& a, const ScriptAction& b) {
  return a.actionType == b.actionType && a.chipTypeIndex == b.chipTypeIndex && a.disabled == b.disabled &&
         a.eraseBeforeWrite == b.eraseBeforeWrite && a.address == b.address && a.length == b.length &&
         a.readBackVerify == b.readBackVerify && a.checksumVerify == b.checksumVerify &&
         a.readbackOption == b.readbackOption && a.checksumOption == b.checksumOption &&
         a.norFlashManufacturer == b.norFlashManufacturer && Text(a.commandId) == Text(b.commandId) &&
         Text(a.codeFile) == Text(b.codeFile) && Text(a.stepName) == Text(b.stepName) &&
         Text(a.chipTypeOption) == Text(b.chipTypeOption) && Text(a.remark) == Text(b.remark) &&
         Text(a.actionAlias) == Text(b.actionAlias) && Text(a.codeDestFile) == Text(b.codeDestFile) &&
         a.dataLength == b.dataLength && a.switchBlock == b.switchBlock && a.enableBootWrite == b.enableBootWrite &&
         a.bchCount == b.bchCount && a.badBlockCount == b.badBlockCount && a.bootCodeCount == b.bootCodeCount &&
         a.startNumber == b.startNumber && a.startSerialAddress == b.startSerialAddress &&
         a.increOrDecreNum == b.increOrDecreNum && a.endNumber == b.endNumber &&
         Text(a.serialNumChar) == Text(b.serialNumChar) && a.registerCount == b.registerCount &&
         a.registerAddresses == b.registerAddresses && a.registerValues == b.registerValues;
}

// The values of the section's keys named one of `names` (any case).
std::vector<std::string> ValuesOf(C_CLIniFile& ini, const std::string& section,
                                  std::initializer_list<const char*> names) {
  std::vector<std::string> values;
  const C_CLStringArray* keys = ini.GetKeys(section.c_str());
  for (int k = 0; keys && k < keys->GetSize(); ++k) {
    for (const char* name : names) {
      if (SameIgnoringCase(keys->GetAt(k), name)) values.emplace_back(ini.GetString(section.c_str(), keys->GetAt(k), ""));
    }
  }
  return values;
}

bool EmptyOrOneOf(const std::string& text, const std::vector<std::string>& candidates) {
  if (text.empty()) return true;
  for (const std::string& candidate : candidates) {
    if (candidate == text) return true;
  }
  return false;
}

bool EmptyOrResolvedFrom(const std::string& path, const std::vector<std::string>& values, const std::string& appDir) {
  if (path.empty()) return true;
  for (const std::string& value : values) {
    if (ResolveScriptPath(value, appDir) == path) return true;
  }
  return false;
}

bool DotRelative(std::string_view value) {
  for (std::string_view prefix : {".\\", "./", "..\\", "../"}) {
    if (value.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

bool HoldsDotComponent(std::string_view path) {
  for (size_t at = 0; at < path.size(); ++at) {
    if (path[at] != '\\' && path[at] != '/') continue;
    size_t dots = 0;
    while (at + 1 + dots < path.size() && path[at + 1 + dots] == '.') ++dots;
    const size_t end = at + 1 + dots;
    if ((dots == 1 || dots == 2) && (end == path.size() || path[end] == '\\' || path[end] == '/')) return true;
  }
  return false;
}

// The decimal number the text starts with, when it starts with one that fits
// comfortably in 32 bits.
bool LeadingDecimal(const std::string& text, int32_t* number) {
  size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > 1000000000) return false;
  }
  *number = static_cast<int32_t>(text[0] == '-' ? -value : value);
  return true;
}

struct DecimalField {
  const char* key;
  int32_t ScriptAction::*field;
  int32_t reset;
};
constexpr DecimalField kDecimalFields[] = {{"ActionType", &ScriptAction::actionType, 0},
                                           {"Disabled", &ScriptAction::disabled, 0},
                                           {"DataLength", &ScriptAction::dataLength, 4},
                                           {"IncreOrDecreNum", &ScriptAction::increOrDecreNum, 1},
                                           {"EndNumber", &ScriptAction::endNumber, 0xFFFF}};

void CheckStep(C_CLIniFile& ini, const std::string& section, const ScriptAction& step, const std::string& appDir) {
  Check(Text(step.stepName) == section);
  Check(step.registerCount <= kMaxRegisterPairs);
  for (size_t j = step.registerCount; j < kMaxRegisterPairs; ++j) {
    Check(step.registerAddresses[j] == 0 && step.registerValues[j] == 0);
  }
  Check(EmptyOrOneOf(Text(step.commandId), ValuesOf(ini, section, {"CommandID", "ChipSubType"})));
  Check(EmptyOrOneOf(Text(step.chipTypeOption), ValuesOf(ini, section, {"ChipTypeOption"})));
  Check(EmptyOrOneOf(Text(step.remark), ValuesOf(ini, section, {"Remark"})));
  Check(EmptyOrOneOf(Text(step.actionAlias), ValuesOf(ini, section, {"ActionAlias"})));
  Check(EmptyOrOneOf(Text(step.serialNumChar), ValuesOf(ini, section, {"SerialNumChar"})));
  const std::vector<std::string> codeFiles = ValuesOf(ini, section, {"CodeFile", "CodeSrcFile"});
  const std::vector<std::string> destFiles = ValuesOf(ini, section, {"CodeDestFile"});
  Check(EmptyOrResolvedFrom(Text(step.codeFile), codeFiles, appDir));
  Check(EmptyOrResolvedFrom(Text(step.codeDestFile), destFiles, appDir));
  for (const std::vector<std::string>* values : {&codeFiles, &destFiles}) {
    for (const std::string& value : *values) {
      if (DotRelative(value) && value.find(':') == std::string::npos) {
        Check(!HoldsDotComponent(ResolveScriptPath(value, appDir)));
      }
    }
  }

  if (!ValuesOf(ini, section, {"RegisterNum"}).empty()) return;
  for (const DecimalField& entry : kDecimalFields) {
    const std::vector<std::string> values = ValuesOf(ini, section, {entry.key});
    int32_t number = 0;
    if (values.empty()) {
      Check(step.*entry.field == entry.reset);
    } else if (LeadingDecimal(values.back(), &number)) {
      Check(step.*entry.field == number);
    }
  }
}

bool UsesFiles(std::string_view text) { return std::hash<std::string_view>{}(text) % kFileEvery == 0; }

// ParseBootScript on a file holding `text`; the steps are appended to `actions`.
int ParseFromFile(std::string_view text, int* cpuKind, ScriptActionList& actions) {
  static const fuzz::ScratchDir dir("bootscript");
  fuzz::ScratchFiles files(dir);
  const std::string path = files.Path("script.conf");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  Check(std::fclose(file) == 0);
  return ParseBootScript(path.c_str(), cpuKind, actions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string appDirectory = [] {
    C_CLString directory;
    return GetAppDirectory(directory).str();
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  ScriptActionList actions;
  ScriptAction sentinel;
  sentinel.remark = "sentinel";
  actions.Add(sentinel);
  int cpuKind = -7;
  BootScriptParse parser;
  const int result = parser.ParseBootScriptText(text, &cpuKind, actions);

  ScriptActionList again;
  int cpuKindAgain = -7;
  BootScriptParse other;
  Check(other.ParseBootScriptText(text, &cpuKindAgain, again) == result);

  if (UsesFiles(text)) {
    ScriptActionList fromFile;
    int cpuKindFromFile = -7;
    Check(ParseFromFile(text, &cpuKindFromFile, fromFile) == result);
    Check(cpuKindFromFile == cpuKindAgain && fromFile.GetSize() == again.GetSize());
    for (size_t i = 0; i < again.GetSize(); ++i) Check(SameStep(*fromFile.GetAt(i), *again.GetAt(i)));
  }

  if (result == 0) {
    Check(cpuKind == -7 && actions.GetSize() == 1 && cpuKindAgain == -7 && again.GetSize() == 0);
    return 0;
  }
  Check(result == 1 && cpuKind == cpuKindAgain);
  Check(cpuKind == 0 || (cpuKind >= 10 && cpuKind <= 18));
  Check(Text(actions.GetAt(0)->remark) == "sentinel");
  Check(actions.GetSize() == again.GetSize() + 1);
  for (size_t i = 0; i < again.GetSize(); ++i) Check(SameStep(*actions.GetAt(i + 1), *again.GetAt(i)));

  C_CLIniFile ini;
  ini.LoadText(text);
  size_t next = 0;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const std::string name = ini.GetSectionName(s);
    if (name.size() < 4 || !SameIgnoringCase(name.substr(0, 4), "step")) continue;
    Check(next < again.GetSize());
    CheckStep(ini, name, *again.GetAt(next++), appDirectory);
  }
  Check(next == again.GetSize());
  return 0;
}
