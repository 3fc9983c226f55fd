/*
 * Turns a register-config member's control rows into named options, one per option byte, each with
 * the values the dialog could set and the rule that enables each value. NamedOptionsOf adds the
 * protection options first, then the first row of each id, then constant forced values from the
 * class table, and finally sorts choices by value and options by byte. The lookup and check
 * functions below answer questions about one option from that list.
 */
#include "chipconfig/NamedOptions.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "scriptparser/ConfigAccess.h"

namespace chipconfig {
namespace {

constexpr uint8_t kHighestTypedSector = 255;  // what the sector edits accept
constexpr const char kFullEncryptText[] = "Full Encrypt";
constexpr const char kPartialEncryptText[] = "Partial Encrypt";
constexpr const char kStartSectorText[] = "Start Sector";
constexpr const char kEndSectorText[] = "End Sector";

// Strips spaces only, not tabs: "  Enable  " becomes "Enable", and all-space text becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Finds the option of a byte or appends a new one, so each byte appears once. The push_back can
// move elements, so a reference from an earlier call must not be used after a later one.
NamedOption& OptionAt(std::vector<NamedOption>& options, std::size_t optionByte) {
  for (NamedOption& option : options) {
    if (option.optionByte == optionByte) return option;
  }
  NamedOption option;
  option.name = ChipOptionKeyName(optionByte);
  option.optionByte = optionByte;
  options.push_back(option);
  return options.back();
}

void AddMeaning(NamedOption& option, const std::string& text) {
  // Text already contained anywhere in the meaning is not joined again.
  if (text.empty() || option.meaning.find(text) != std::string::npos) return;
  option.meaning += option.meaning.empty() ? text : ", " + text;
}

void AddChoice(NamedOption& option, uint8_t value, const std::string& meaning, When when) {
  // Two rows with the same value merge into one choice: the meaning gains " / " and the new text
  // unless already present, and the row's rule is added, so the value is enabled when either rule
  // holds.
  for (OptionChoice& choice : option.choices) {
    if (choice.value != value) continue;
    if (choice.meaning.find(meaning) == std::string::npos) choice.meaning += " / " + meaning;
    choice.enabled.push_back(when);
    return;
  }
  option.choices.push_back({value, meaning, {when}});
}

void AddBoundRow(std::vector<NamedOption>& options, const ControlRow& row) {
  const std::string text = Trimmed(row.text);
  switch (row.bind) {
    case Bind::kCheck:
    case Bind::kInverseCheck:
    case Bind::kShowInverse: {
      NamedOption& option = OptionAt(options, row.optionByte);
      AddMeaning(option, text);
      // kCheck maps checked to 1, while both inverse binds map checked to 0. A kCheck row "Enable"
      // yields 1 = "Enable: checked" and 0 = "Enable: unchecked".
      const uint8_t checked = row.bind == Bind::kCheck ? 1 : 0;
      AddChoice(option, checked, text + ": checked", row.enabled);
      AddChoice(option, static_cast<uint8_t>(1 - checked), text + ": unchecked", row.enabled);
      break;
    }
    case Bind::kRadio: {
      NamedOption& option = OptionAt(options, row.optionByte);
      AddChoice(option, row.value, text, row.enabled);
      break;
    }
    case Bind::kCache:
    case Bind::kNone:
      break;
  }
}

// Text of the first row with the id across all spans, or empty text if none has it.
const char* RowText(const RegisterConfigMember& member, uint16_t id) {
  for (const std::span<const ControlRow>& rows : member.rows) {
    for (const ControlRow& row : rows) {
      if (row.id == id) return row.text;
    }
  }
  return "";
}

// Sector options have no choices, so ValueAllowed checks them against 0 to 255, and ValueEnabled
// checks them against kPartialOn.
void AddSector(std::vector<NamedOption>& options, std::size_t optionByte, const char* meaning, bool administrator) {
  NamedOption& option = OptionAt(options, optionByte);
  option.meaning = meaning;
  option.lowest = 0;
  option.highest = kHighestTypedSector;
  option.enabled = When::kPartialOn;
  option.administrator = administrator;
}

// Protection: the box, the kind and the sectors. The classic style edits the
// kind and the sectors in the dialog; the display style only in the
// administrator's Setting dialog.
void AddProtection(std::vector<NamedOption>& options, const RegisterConfigMember& member) {
  const bool classic = member.style == ProtectionStyle::kClassic;
  // Each reference here is used up before the next OptionAt call, which keeps it valid.
  NamedOption& enable = OptionAt(options, kOptLockEnable);
  enable.meaning = RowText(member, kEncryptEnableBox);
  AddChoice(enable, 0, "protection off", When::kAlways);
  AddChoice(enable, 1, "protection on", When::kAlways);
  NamedOption& kind = OptionAt(options, kOptLockByte);
  kind.meaning = "protection kind";
  kind.administrator = !classic;
  AddChoice(kind, 0, kFullEncryptText, When::kProtectionOn);
  AddChoice(kind, 1, kPartialEncryptText, When::kProtectionOn);
  // The start sector is offered always in display style, and in classic style only when the member
  // edits it.
  if (!classic || member.editsStartSector) AddSector(options, kOptLockStartSec, kStartSectorText, !classic);
  AddSector(options, kOptLockEndSec, kEndSectorText, !classic);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<NamedOption> NamedOptionsOf(const RegisterConfigMember& member, int32_t chipCode) {
  std::vector<NamedOption> options;
  AddProtection(options, member);
  std::set<uint16_t> seen;  // a later row of the same id does not count, as in the dialog
  for (const std::span<const ControlRow>& rows : member.rows) {
    for (const ControlRow& row : rows) {
      // The id is marked seen even when ShownFor rejects the row, so a later row with that id is
      // skipped too.
      if (!seen.insert(row.id).second || !ShownFor(row, chipCode)) continue;
      AddBoundRow(options, row);
    }
  }
  const OptionClassTable* table = TableOf(member.optionClass);
  for (std::size_t i = 0; table != nullptr && i < table->forcedCount; ++i) {
    const ForcedValue& force = table->forced[i];
    // Only constant forces apply here, and onlyForChip 0 means every chip; a force for a byte that
    // no row produced is dropped.
    if (force.kind != ForceKind::kConstant || (force.onlyForChip != 0 && force.onlyForChip != chipCode)) continue;
    for (NamedOption& option : options) {
      if (option.optionByte == force.optionByte) option.forced = force.value;
    }
  }
  for (NamedOption& option : options) {
    std::sort(option.choices.begin(), option.choices.end(),
              [](const OptionChoice& a, const OptionChoice& b) { return a.value < b.value; });
    // An option with no meaning, such as a radio byte, takes its choices' meanings joined in value
    // order, since the choices are sorted first.
    if (option.meaning.empty()) {
      for (const OptionChoice& choice : option.choices) AddMeaning(option, choice.meaning);
    }
  }
  std::sort(options.begin(), options.end(),
            [](const NamedOption& a, const NamedOption& b) { return a.optionByte < b.optionByte; });
  return options;
}

const NamedOption* FindNamedOption(const std::vector<NamedOption>& options, const std::string& name) {
  for (const NamedOption& option : options) {
    if (SameName(option.name, name)) return &option;
  }
  return nullptr;
}

// Choice options accept only listed values; range options accept lowest to highest inclusive.
bool ValueAllowed(const NamedOption& option, uint8_t value) {
  if (option.choices.empty()) return value >= option.lowest && value <= option.highest;
  return std::any_of(option.choices.begin(), option.choices.end(),
                     [&](const OptionChoice& choice) { return choice.value == value; });
}

bool ValueEnabled(const NamedOption& option, uint8_t value, const OptionModel& model) {
  // A forced option accepts only its forced value. A choice value is enabled when any of its
  // merged rules holds.
  if (option.forced && *option.forced != value) return false;
  if (option.choices.empty()) return ValueAllowed(option, value) && IsEnabled(option.enabled, model);
  for (const OptionChoice& choice : option.choices) {
    if (choice.value != value) continue;
    for (When when : choice.enabled) {
      if (IsEnabled(when, model)) return true;
    }
  }
  return false;
}

std::string ChoiceMeaning(const NamedOption& option, uint8_t value) {
  for (const OptionChoice& choice : option.choices) {
    if (choice.value == value) return choice.meaning;
  }
  // Range options return empty text.
  return option.choices.empty() ? std::string() : "no control stands for this value";
}

}  // namespace chipconfig
