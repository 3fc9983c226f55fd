// The members of the Register Config dialog family as data: for each class
// its dialog, captions, protection style, Setting dialog, and every control
// with the option byte it shows and sets and the rule that enables it. The
// dialog behaviour (RegisterConfigDialog) runs these rows; nothing else
// differs between the members.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "chipconfig/AdminDialogs.h"
#include "chipconfig/DialogControls.h"
#include "chipconfig/OptionClass.h"
#include "chipconfig/OptionModel.h"

namespace chipconfig {

// Control ids the behaviour treats specially.
enum : uint16_t {
  kCacheDataBox = 1013,
  kCacheXdataBox = 5001,
  kCacheCodeBox = 5002,
  kEncryptEnableBox = 1014,
  kLvdEnableBox = 1015,
  kFullEncryptRadio = 5007,
  kPartialEncryptRadio = 5008,
  kProtectionText = 5027,
  kProtectionSectorEdit = 5026,
};

// How a control follows its option byte.
enum class Bind : uint8_t {
  kNone,
  kCheck,         // checked = byte != 0; a click sets the byte to 0 or 1
  kInverseCheck,  // checked = byte == 0; a click sets the byte to the inverse
  kShowInverse,   // checked = byte == 0; a click changes nothing
  kRadio,         // checked = byte == value; a click sets the byte to value
  kCache,         // DownloadOptions bit `value`, set or cleared at once
};

// When a control is enabled; re-evaluated after every click.
enum class When : uint8_t {
  kAlways,
  kNever,
  kLvdOn,          // byte 5 = 0
  kWarningOn,      // byte 6 != 0
  kWatchdogOn,     // byte 15 != 0
  kExternalClock,  // byte 9 = 1
  kVbbOn,          // byte 18 = 0
  kResetEnabled,   // byte 17 != 0
  kProtectionOn,   // byte 0 != 0 (the protection kind)
  kPartialOn,      // byte 0 != 0 and byte 2 != 0 (the protected sectors)
};

// Radio rows: which values check the radio at opening.
enum class RadioOpen : uint8_t {
  kExact,          // checked when the byte equals the radio's value
  kNever,          // never checked at opening (its value is hidden)
  kAnyOtherValue,  // checked when the byte differs from every other radio's value
};

struct ControlRow {
  uint16_t id;
  ControlKind kind;
  const char* text;
  Bind bind = Bind::kNone;
  uint8_t optionByte = 0;
  uint8_t value = 0;  // radios: the value; cache boxes: the DownloadOptions bit
  When enabled = When::kAlways;
  bool hidden = false;
  RadioOpen radioOpen = RadioOpen::kExact;
  int32_t hiddenForChip = 0;  // hidden when the dialog serves this chip code
};

enum class ProtectionStyle : uint8_t { kClassic, kDisplay };

// A value a member forces into its option bytes when it opens.
struct OpeningForce {
  uint8_t optionByte;
  uint8_t value;
  uint8_t onlyAbove;  // 0xFF: always; else only when the byte is above this
};

struct ChipCaption {
  int32_t chipCode;
  const char* caption;
};

struct RegisterConfigMember {
  OptionClass optionClass;
  uint16_t dialogId;
  const char* caption;                   // the template's caption
  std::span<const ChipCaption> captions; // set at opening for these codes
  const char* otherChipCaption;          // set at opening for any other code; null: keep
  ProtectionStyle style;
  bool editsStartSector;                 // classic: Start Sector editable with partial protection
  SettingKind setting;                   // display style only
  std::span<const std::span<const ControlRow>> rows;
  std::span<const OpeningForce> forced;
};

// The member of a class; nullptr for OptionClass::kNone.
const RegisterConfigMember* MemberOf(OptionClass optionClass);

// Whether a control with this rule is enabled for the model's current options.
bool IsEnabled(When when, const OptionModel& model);
// The values the member forces into the model's options when it opens.
void ApplyOpeningForces(const RegisterConfigMember& member, OptionModel& model);
// Whether a row's control is shown when the member serves `chipCode`.
constexpr bool ShownFor(const ControlRow& row, int32_t chipCode) {
  return !row.hidden && row.hiddenForChip != chipCode;
}

// The bitmap every Register Config dialog but 5014 shows at its top left.
constexpr uint16_t kRegisterConfigBitmapId = 5017;

}  // namespace chipconfig
