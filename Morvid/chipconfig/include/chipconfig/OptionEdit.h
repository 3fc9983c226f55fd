// Options set by name, as the controls of the chip's Register Config set
// them once it has opened: each checked against the options the dialog
// offers (the name, a value a control stands for or a sector in range, and
// a control the dialog enables), then the rules the dialog applies on its
// own (display style: protection off forgets partial protection, and the
// Setting dialog keeps the full-protection flag; classic style: OK reads the
// kind from radios that protection off leaves unchecked).
#pragma once
#include <string>
#include <vector>

#include "chipconfig/NamedOptions.h"
#include "chipconfig/OptionModel.h"
#include "chipconfig/RegisterConfigMembers.h"

namespace chipconfig {

struct OptionAssignment {
  std::string name;
  std::string value;  // decimal or 0x hexadecimal
};

// "NAME=VALUE"; false with a message for anything else.
bool ParseAssignment(const std::string& text, OptionAssignment* assignment, std::string* error);

// Sets the assignments into `model` (opened, with the member's opening
// forces applied). A value the option already holds is always accepted; a
// change must be one the dialog allows once every assignment is made (an
// option enabled by another may be set together with it). False with the
// first refusal in *error and the model unchanged.
bool ApplyAssignments(const RegisterConfigMember& member, OptionModel& model,
                      const std::vector<OptionAssignment>& assignments, std::string* error);

// The condition under which the dialog enables a control, in option names
// ("LVW_EN=1"); empty for kAlways.
std::string ConditionText(When when);

}  // namespace chipconfig
