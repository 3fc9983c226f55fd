// The options of a Register Config by name, as its dialog offers them for
// one chip: every option byte a shown control sets, under its key in the
// project file, with the values its controls stand for, what they mean and
// the rule that enables them. Derived from the member's control rows and its
// protection style; the command line lists, checks and sets options through
// these, so it offers exactly what the dialog offers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chipconfig/OptionModel.h"
#include "chipconfig/RegisterConfigMembers.h"

namespace chipconfig {

// One value a control stands for; a byte shown by two controls (a radio
// pair and a box) lists each value once with both meanings.
struct OptionChoice {
  uint8_t value;
  std::string meaning;
  std::vector<When> enabled;  // the rules of its controls: settable while one holds
};

struct NamedOption {
  std::string name;  // the key in the project file
  std::size_t optionByte = 0;
  std::string meaning;                // the texts of its controls
  std::vector<OptionChoice> choices;  // empty for a number
  uint8_t lowest = 0;                 // numbers: the range typed into the dialog
  uint8_t highest = 0;
  When enabled = When::kAlways;  // numbers: the rule of the edit
  bool administrator = false;    // the administrator's Setting dialog sets it
  // The value the class sets at every load for this chip: what the dialog
  // stores otherwise never reaches a download.
  std::optional<uint8_t> forced;
};

// The options of the member for `chipCode`, in record order.
std::vector<NamedOption> NamedOptionsOf(const RegisterConfigMember& member, int32_t chipCode);

// The option named `name` (case ignored) or nullptr.
const NamedOption* FindNamedOption(const std::vector<NamedOption>& options, const std::string& name);

// Whether the dialog lets the option take `value` with the model's current
// options: a value it stands for (or a number in range) whose control is
// enabled, and the forced value of a forced option. Locked options (shown,
// never enabled) take none.
bool ValueAllowed(const NamedOption& option, uint8_t value);
bool ValueEnabled(const NamedOption& option, uint8_t value, const OptionModel& model);

// What a value of the option means ("Watch-dog Enable: checked"); empty for
// a number.
std::string ChoiceMeaning(const NamedOption& option, uint8_t value);

}  // namespace chipconfig
