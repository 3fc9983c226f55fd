/*
 * Applies NAME=VALUE edits to an option model. Names and values are checked against the member's
 * named options, each changed value must be enabled under the edited settings, and the protection
 * bytes are then tied together before encoding. A failure returns false with a message and leaves
 * the model as it was.
 */
#include "chipconfig/OptionEdit.h"

#include <cctype>
#include <set>

#include "scriptparser/ConfigAccess.h"

namespace chipconfig {
namespace {

constexpr unsigned kHighestByte = 0xFF;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

// Decimal, or hexadecimal after "0x"; a byte.
bool ParseByte(const std::string& text, uint8_t* value) {
  int base = kDecimal;
  std::size_t i = 0;
  // "0x1F" gives 31, while "256" fails at its last digit. A bare "0x" is read as decimal and fails
  // on "x", and signs, spaces and empty text fail.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = kHexadecimal;
    i = 2;
  }
  if (i == text.size()) return false;
  unsigned result = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool digit = base == kDecimal ? std::isdigit(c) != 0 : std::isxdigit(c) != 0;
    if (!digit) return false;
    result = result * static_cast<unsigned>(base) +
             static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + kDecimal);
    // Checked after each digit, so result stays below 255 * 16 + 16 and cannot wrap.
    if (result > kHighestByte) return false;
  }
  *value = static_cast<uint8_t>(result);
  return true;
}

std::string AllowedText(const NamedOption& option) {
  if (option.choices.empty()) return std::to_string(option.lowest) + " to " + std::to_string(option.highest);
  std::string text;
  for (const OptionChoice& choice : option.choices) {
    if (!text.empty()) text += ", ";
    text += std::to_string(choice.value) + " = " + choice.meaning;
  }
  return text;
}

// Why the dialog would not let the option take the value now.
std::string LockedText(const NamedOption& option, uint8_t value) {
  if (option.forced && *option.forced != value) {
    return option.name + " is fixed at " + std::to_string(*option.forced) +
           " on this chip: its class sets it at every load";
  }
  // Starts from the option's own rule and takes the matching choice's rules instead; kNever rules
  // are left out, so a value with no other rule reads as locked.
  std::vector<When> rules{option.enabled};
  for (const OptionChoice& choice : option.choices) {
    if (choice.value == value) rules = choice.enabled;
  }
  std::string conditions;
  for (When when : rules) {
    if (when == When::kNever) continue;
    if (!conditions.empty()) conditions += " or ";
    conditions += ConditionText(when);
  }
  if (conditions.empty()) return option.name + " is locked: the dialog shows it but never lets it change";
  return option.name + " can be set to " + std::to_string(value) + " only with " + conditions;
}

}  // namespace

bool ParseAssignment(const std::string& text, OptionAssignment* assignment, std::string* error) {
  const std::size_t equals = text.find('=');
  // Splits at the first "=" without trimming, so "LOCK_BYTE = 1" gives a name with a trailing
  // space that no option matches.
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    *error = "'" + text + "' is not NAME=VALUE";
    return false;
  }
  assignment->name = text.substr(0, equals);
  assignment->value = text.substr(equals + 1);
  return true;
}

std::string ConditionText(When when) {
  switch (when) {
    case When::kAlways: return "";
    case When::kNever: return "never";
    case When::kLvdOn: return "LVD_EN=0";
    case When::kWarningOn: return "LVW_EN=1";
    case When::kWatchdogOn: return "WDT_EN=1";
    case When::kExternalClock: return "FCK_MODE=1";
    case When::kVbbOn: return "VBB_EN=0";
    case When::kResetEnabled: return "WDT_RST_EN=1";
    case When::kProtectionOn: return "LOCK_ENABLE=1";
    case When::kPartialOn: return "LOCK_ENABLE=1 and LOCK_BYTE=1";
  }
  return "";
}

bool ApplyAssignments(const RegisterConfigMember& member, OptionModel& model,
                      const std::vector<OptionAssignment>& assignments, std::string* error) {
  const std::vector<NamedOption> options = NamedOptionsOf(member, model.ChipCode());
  // Any failure returns before the copy is committed.
  OptionModel edited = model;
  std::set<std::size_t> assigned;
  for (const OptionAssignment& assignment : assignments) {
    const NamedOption* option = FindNamedOption(options, assignment.name);
    if (option == nullptr) {
      std::string names;
      for (const NamedOption& known : options) names += (names.empty() ? "" : " ") + known.name;
      *error = "'" + assignment.name + "' is not an option of the " + member.caption + " (options: " + names + ")";
      return false;
    }
    uint8_t value = 0;
    if (!ParseByte(assignment.value, &value) || !ValueAllowed(*option, value)) {
      *error = "'" + assignment.value + "' is not a value of " + option->name + " (" + AllowedText(*option) + ")";
      return false;
    }
    // Duplicates are caught by option byte, so one name given twice in different letter case is
    // also rejected.
    if (!assigned.insert(option->optionByte).second) {
      *error = option->name + " is given twice";
      return false;
    }
    edited.SetByte(option->optionByte, value);
  }
  // This second pass checks enablement against the fully edited copy, so order does not matter:
  // LOCK_BYTE=1 with LOCK_ENABLE=1 passes even when protection was off. Unchanged values are not
  // checked.
  for (const OptionAssignment& assignment : assignments) {
    // Every name was found in the first pass, so this lookup is never null.
    const NamedOption& option = *FindNamedOption(options, assignment.name);
    const uint8_t value = edited.Byte(option.optionByte);
    if (value != model.Byte(option.optionByte) && !ValueEnabled(option, value, edited)) {
      *error = LockedText(option, value);
      return false;
    }
  }
  // Display style: protection off resets kOptLockByte to 0, and a given kOptLockByte sets
  // kOptLockFull to 1 when it is 0, else 0. Classic style: protection off sets kOptLockByte to 1
  // whatever was given.
  if (member.style == ProtectionStyle::kDisplay) {
    if (assigned.count(kOptLockEnable) != 0 && edited.Byte(kOptLockEnable) == 0) edited.SetByte(kOptLockByte, 0);
    if (assigned.count(kOptLockByte) != 0) edited.SetByte(kOptLockFull, edited.Byte(kOptLockByte) == 0 ? 1 : 0);
  } else if (edited.Byte(kOptLockEnable) == 0) {
    edited.SetByte(kOptLockByte, 1);
  }
  edited.Encode();
  model = edited;
  return true;
}

}  // namespace chipconfig
