/*
 * Runs a register configuration dialog whose controls come from a member's rows, each bound to an
 * option byte of an OptionModel or to a bit of the download options. Open applies the opening
 * forces, builds the controls and shows the bound values. Each click writes the model or the
 * download options at once. Ok checks the typed sectors in the classic protection style and then
 * saves, staying open on failure; Cancel puts the download options back. The display style shows
 * protection read-only and opens an administrator setting dialog on Control+F12 after a password
 * login.
 */
#include "chipconfig/RegisterConfigDialog.h"

#include <array>
#include <utility>

#include "chipconfig/AdminDialogs.h"
#include "morvid/platform/host_window.h"
#include "scriptparser/ChipOptions.h"

namespace chipconfig {
namespace {

using morvid::platform::kControlCancel;
using morvid::platform::kControlOk;
using morvid::platform::kDialogCancel;
using morvid::platform::kDialogOk;
using morvid::platform::kDialogOpen;

constexpr uint64_t kHighestSector = 255;
constexpr uint16_t kRadioGroupBase = 100;
constexpr uint8_t kLvr28Volt = 1;
constexpr uint8_t kLvr38Volt = 3;
constexpr const char kFullEncryptText[] = "Full Encrypt";
constexpr const char kPartialEncryptText[] = "Partial Encrypt";
constexpr const char kSectorRangeWarning[] = "A sector number must lie between 0 and 255.";
constexpr const char kSaveFailedText[] = "The options could not be saved: cannot write ";
constexpr const char kSaveFailedAdvice[] = ".\nMake the file writable and press OK again, or Cancel.";

// All radios of one option byte share a group; for example, byte 5 gives group 105.
constexpr uint16_t GroupOf(uint8_t optionByte) { return static_cast<uint16_t>(kRadioGroupBase + optionByte); }

// Whether Control is held down, one flag per option class. The flags are static, so every dialog
// shares them and they persist between dialogs.
std::array<bool, 16>& ControlKeyFlags() {
  static std::array<bool, 16> flags{};
  return flags;
}

template <typename Fn>
void ForEachRow(const RegisterConfigMember& member, Fn&& fn) {
  for (const std::span<const ControlRow>& rows : member.rows) {
    for (const ControlRow& row : rows) fn(row);
  }
}

}  // namespace

RegisterConfigDialog::RegisterConfigDialog(const RegisterConfigMember& member, OptionModel& model,
                                           DownloadOptionsPort& downloadOptions, OptionsSave& save,
                                           std::string adminPasswordSetting)
    : m_member(member),
      m_model(model),
      m_downloadOptions(downloadOptions),
      m_save(save),
      m_passwordSetting(std::move(adminPasswordSetting)) {}

bool RegisterConfigDialog::ControlKeyHeld(OptionClass optionClass) {
  return ControlKeyFlags()[static_cast<std::size_t>(optionClass)];
}

void RegisterConfigDialog::ResetControlKeys() { ControlKeyFlags().fill(false); }

void RegisterConfigDialog::Open() {
  m_openingDownloadOptions = m_downloadOptions.Get();
  // Forces are applied first so the controls show the forced values.
  ApplyOpeningForces(m_member, m_model);
  BuildControls();
  ShowBoundValues();
  RefreshProtection();
  RefreshEnables();
  m_caption = m_member.caption;
  bool named = false;
  // The last caption matching the chip wins; otherChipCaption is used only when none matched.
  for (const ChipCaption& caption : m_member.captions) {
    if (caption.chipCode == m_model.ChipCode()) {
      m_caption = caption.caption;
      named = true;
    }
  }
  if (!named && m_member.otherChipCaption != nullptr) m_caption = m_member.otherChipCaption;
}

void RegisterConfigDialog::BuildControls() {
  m_controls = DialogControls();
  ForEachRow(m_member, [&](const ControlRow& row) {
    const uint16_t group = row.kind == ControlKind::kRadio ? GroupOf(row.optionByte) : 0;
    // In the classic style the two protection radios share the lock-byte group rather than a group
    // of their own.
    const bool protectionRadio = row.id == kFullEncryptRadio || row.id == kPartialEncryptRadio;
    DialogControl& control = m_controls.Add(row.id, row.kind, row.text,
                                            protectionRadio && m_member.style == ProtectionStyle::kClassic
                                                ? GroupOf(kOptLockByte)
                                                : group);
    control.state.visible = ShownFor(row, m_model.ChipCode());
    // Only rows marked kNever start disabled; RefreshEnables settles the conditional ones.
    control.state.enabled = row.enabled != When::kNever;
  });
}

// Returns the first row with this id across all spans, or null if there is none. Callers compare
// against it to skip later rows that repeat an id.
const ControlRow* RegisterConfigDialog::RowOf(uint16_t id) const {
  const ControlRow* found = nullptr;
  ForEachRow(m_member, [&](const ControlRow& row) {
    if (found == nullptr && row.id == id) found = &row;
  });
  return found;
}

void RegisterConfigDialog::ShowBoundValues() {
  ForEachRow(m_member, [&](const ControlRow& row) {
    if (RowOf(row.id) != &row) return;  // a later row of the same id does not count
    const uint8_t value = m_model.Byte(row.optionByte);
    switch (row.bind) {
      case Bind::kCheck:
        m_controls.SetChecked(row.id, value != 0);
        break;
      case Bind::kInverseCheck:
      // kShowInverse only displays a value; ClickBound leaves it alone.
      case Bind::kShowInverse:
        m_controls.SetChecked(row.id, value == 0);
        break;
      case Bind::kCache:
        m_controls.SetChecked(row.id, (m_downloadOptions.Get() >> row.value) & 1u);
        break;
      case Bind::kRadio:
      case Bind::kNone:
        break;
    }
  });
  // Marks each byte that has radio rows, so its group is set once however many rows it has.
  std::array<bool, kChipOptionsSize> radioBytes{};
  ForEachRow(m_member, [&](const ControlRow& row) {
    if (row.bind == Bind::kRadio) radioBytes[row.optionByte] = true;
  });
  for (std::size_t n = 0; n < kChipOptionsSize; ++n) {
    if (radioBytes[n]) CheckRadios(static_cast<uint8_t>(n));
  }
  m_controls.SetChecked(kEncryptEnableBox, m_model.Byte(kOptLockEnable) != 0);
}

// Checks the radio of the byte's value, or none: a value no radio stands for
// checks nothing.
void RegisterConfigDialog::CheckRadios(uint8_t optionByte) {
  const uint8_t value = m_model.Byte(optionByte);
  m_controls.ClearGroup(GroupOf(optionByte));
  // The first pass asks whether any radio not marked kNever holds this value; kNever rows never
  // count. The second pass checks exact matches, or the kAnyOtherValue rows when nothing matched.
  // With exact rows for 1 and 3 and an any-other row, value 3 checks the 3 radio and value 2
  // checks the any-other radio.
  bool matched = false;
  ForEachRow(m_member, [&](const ControlRow& row) {
    if (row.bind == Bind::kRadio && row.optionByte == optionByte && row.radioOpen != RadioOpen::kNever &&
        row.value == value) {
      matched = true;
    }
  });
  ForEachRow(m_member, [&](const ControlRow& row) {
    if (row.bind != Bind::kRadio || row.optionByte != optionByte || RowOf(row.id) != &row) return;
    const bool exact = row.radioOpen == RadioOpen::kExact && row.value == value;
    const bool fallback = row.radioOpen == RadioOpen::kAnyOtherValue && !matched;
    if (exact || fallback) m_controls.CheckRadio(row.id);
  });
}

void RegisterConfigDialog::RefreshEnables() {
  ForEachRow(m_member, [&](const ControlRow& row) {
    // kAlways rows were enabled when built and are never disabled.
    if (row.enabled != When::kAlways && RowOf(row.id) == &row) {
      m_controls.SetEnabled(row.id, IsEnabled(row.enabled, m_model));
    }
  });
}

void RegisterConfigDialog::RefreshProtection() {
  const bool on = m_model.Byte(kOptLockEnable) != 0;
  const bool partial = m_model.Byte(kOptLockByte) != 0;
  // Display style: protection is read-only text, the end sector shows only for partial protection,
  // and the classic sector edits are hidden.
  if (m_member.style == ProtectionStyle::kDisplay) {
    m_controls.SetEnabled(kProtectionText, on);
    m_controls.SetText(kProtectionText, on && partial ? kPartialEncryptText : kFullEncryptText);
    m_controls.SetVisible(kProtectionSectorEdit, on && partial);
    if (on && partial) m_controls.SetText(kProtectionSectorEdit, std::to_string(m_model.Byte(kOptLockEndSec)));
    m_controls.SetEnabled(kProtectionSectorEdit, false);
    m_controls.SetVisible({kStartSectorEdit, kEndSectorEdit}, false);
    return;
  }
  m_controls.SetEnabled({kFullEncryptRadio, kPartialEncryptRadio}, on);
  // With protection off, both radios lose their check and the sector edits are disabled.
  if (!on) {
    m_controls.ClearGroup(GroupOf(kOptLockByte));
    m_controls.SetEnabled({kStartSectorEdit, kEndSectorEdit}, false);
    return;
  }
  m_controls.CheckRadio(partial ? kPartialEncryptRadio : kFullEncryptRadio);
  m_controls.SetEnabled(kEndSectorEdit, partial);
  m_controls.SetEnabled(kStartSectorEdit, partial && m_member.editsStartSector);
}

int RegisterConfigDialog::Click(uint16_t id) {
  if (id == kControlOk) return Ok();
  if (id == kControlCancel) return Cancel();
  // Protection clicks return without RefreshEnables. Any other click refreshes enables, since a
  // changed byte may turn rows on or off.
  if (id == kEncryptEnableBox || (m_member.style == ProtectionStyle::kClassic &&
                                  (id == kFullEncryptRadio || id == kPartialEncryptRadio))) {
    ClickProtection(id);
    return kDialogOpen;
  }
  if (const ControlRow* row = RowOf(id)) ClickBound(*row);
  RefreshEnables();
  return kDialogOpen;
}

void RegisterConfigDialog::ClickProtection(uint16_t id) {
  if (id == kEncryptEnableBox) {
    // The new state is the inverse of the shown check; this handler sets both the check and the
    // byte.
    const bool checked = !m_controls.Checked(id);
    m_controls.SetChecked(id, checked);
    m_model.SetByte(kOptLockEnable, checked ? 1 : 0);
    // In the display style, turning protection off also clears the partial byte, so turning it on
    // again shows full protection.
    if (!checked && m_member.style == ProtectionStyle::kDisplay) m_model.SetByte(kOptLockByte, 0);
    RefreshProtection();
    return;
  }
  const bool partial = id == kPartialEncryptRadio;
  m_controls.CheckRadio(id);
  m_model.SetByte(kOptLockByte, partial ? 1 : 0);
  m_controls.SetEnabled({kStartSectorEdit, kEndSectorEdit}, partial);
}

void RegisterConfigDialog::ClickBound(const ControlRow& row) {
  switch (row.bind) {
    case Bind::kCheck:
    case Bind::kInverseCheck: {
      const bool checked = !m_controls.Checked(row.id);
      m_controls.SetChecked(row.id, checked);
      const bool set = row.bind == Bind::kCheck ? checked : !checked;
      m_model.SetByte(row.optionByte, set ? 1 : 0);
      break;
    }
    case Bind::kRadio:
      m_controls.CheckRadio(row.id);
      m_model.SetByte(row.optionByte, row.value);
      break;
    case Bind::kCache: {
      const bool checked = !m_controls.Checked(row.id);
      m_controls.SetChecked(row.id, checked);
      // row.value names the bit: value 3 toggles 0x8 and leaves the other bits as they are.
      const uint32_t bit = uint32_t{1} << row.value;
      const uint32_t options = m_downloadOptions.Get() & ~bit;
      m_downloadOptions.Set(checked ? (options | bit) : options);
      break;
    }
    case Bind::kShowInverse:
    case Bind::kNone:
      break;
  }
}

void RegisterConfigDialog::TextChanged(uint16_t id, const std::string& text) {
  // Only the classic sector edits keep typed text, and Ok reads it back from them.
  if (m_member.style == ProtectionStyle::kClassic && (id == kStartSectorEdit || id == kEndSectorEdit)) {
    m_controls.SetText(id, text);
  }
}

int RegisterConfigDialog::Ok() {
  if (m_member.style == ProtectionStyle::kClassic) {
    const TypedNumber start = ReadTypedNumber(m_controls.Text(kStartSectorEdit));
    const TypedNumber end = ReadTypedNumber(m_controls.Text(kEndSectorEdit));
    // If either sector is above 255, a warning appears, the dialog stays open and nothing changes.
    if (start.value > kHighestSector || end.value > kHighestSector) {
      morvid::platform::ShowMessageBox(BoxOwner(), kSectorRangeWarning, kApplicationName,
                                       morvid::platform::kBoxIconWarning);
      return kDialogOpen;
    }
    m_model.SetByte(kOptLockStartSec, static_cast<uint8_t>(start.value));
    m_model.SetByte(kOptLockEndSec, static_cast<uint8_t>(end.value));
    // The lock byte follows the full radio: 0 when the full radio is checked, 1 otherwise.
    m_model.SetByte(kOptLockByte, m_controls.Checked(kFullEncryptRadio) ? 0 : 1);
  }
  // A lost save would program the old options next time without a word.
  if (!m_save.Save()) {
    const std::string message = std::string(kSaveFailedText) + m_save.FileName() + kSaveFailedAdvice;
    morvid::platform::ShowMessageBox(BoxOwner(), message.c_str(), kApplicationName, morvid::platform::kBoxIconWarning);
    return kDialogOpen;
  }
  return kDialogOk;
}

// Cancel leaves every value as the dialog found it, the cache options too.
int RegisterConfigDialog::Cancel() {
  m_downloadOptions.Set(m_openingDownloadOptions);
  return kDialogCancel;
}

bool RegisterConfigDialog::KeyMessage(uint32_t virtualKey, bool down) {
  // Only the display style handles keys. Pressing and releasing Control sets this class's flag.
  // F12 runs the hook only while Control is held, and any other key press is reported as handled.
  if (m_member.style != ProtectionStyle::kDisplay) return false;
  bool& controlHeld = ControlKeyFlags()[static_cast<std::size_t>(m_member.optionClass)];
  if (!down) {
    if (virtualKey != morvid::platform::kKeyControl) return false;
    controlHeld = false;
    return true;
  }
  if (virtualKey == morvid::platform::kKeyControl) {
    controlHeld = true;
    return true;
  }
  if (virtualKey == morvid::platform::kKeyF12) {
    if (!controlHeld) return false;
    RunAdministratorHook();
  }
  return true;
}

void RegisterConfigDialog::RunAdministratorHook() {
  {
    // Scoped so the login dialog is gone before the setting dialog runs; a failed or cancelled
    // login changes nothing.
    AdminLoginDialog login(m_passwordSetting);
    if (morvid::platform::RunModalDialog(BoxOwner(), login) != kDialogOk) return;
  }
  // Seeded from the model so the setting dialog starts from the current values.
  SettingExchange exchange{};
  exchange[kSetPartial] = m_model.Byte(kOptLockByte) == 1 ? 1 : 0;
  exchange[kSetStartSector] = m_model.Byte(kOptLockStartSec);
  exchange[kSetEndSector] = m_model.Byte(kOptLockEndSec);
  exchange[kSetLvr28] = m_model.Byte(kOptLvrSel) == kLvr28Volt ? 1 : 0;
  exchange[kSetExternalClock] = m_model.Byte(kOptFckMode);
  exchange[kSetGlitchFilter] = m_model.Byte(kOptXtGfCfg);
  SettingDialog setting(m_member.setting, exchange);
  if (morvid::platform::RunModalDialog(BoxOwner(), setting) != kDialogOk) return;
  const SettingExchange& result = setting.Exchange();

  // Choosing partial protection also turns protection on. Choosing full only clears the partial
  // byte and leaves the enable as it was.
  if (result[kSetPartial] == 1) {
    m_model.SetByte(kOptLockByte, 1);
    m_model.SetByte(kOptLockEnable, 1);
    m_controls.SetChecked(kEncryptEnableBox, true);
  } else {
    m_model.SetByte(kOptLockByte, 0);
  }
  // The full-protection flag; only the classes that store byte 1 keep it.
  m_model.SetByte(kOptLockFull, m_model.Byte(kOptLockByte) == 0 ? 1 : 0);
  m_model.SetByte(kOptLockEndSec, result[kSetEndSector]);
  m_model.SetByte(kOptLockStartSec, result[kSetStartSector]);
  RefreshProtection();
  if (m_member.setting != SettingKind::kEncryptConfig) {
    // If requested, kOptLvrSel becomes kLvr28Volt. Otherwise a current kLvr28Volt becomes
    // kLvr38Volt and any other value stays; the radios are then redrawn.
    if (result[kSetLvr28] == 1) {
      m_model.SetByte(kOptLvrSel, kLvr28Volt);
    } else if (m_model.Byte(kOptLvrSel) == kLvr28Volt) {
      m_model.SetByte(kOptLvrSel, kLvr38Volt);
    }
    CheckRadios(static_cast<uint8_t>(kOptLvrSel));
  }
  // Only the kKv7326Encrypt setting writes the glitch filter value back.
  if (m_member.setting == SettingKind::kKv7326Encrypt) m_model.SetByte(kOptXtGfCfg, result[kSetGlitchFilter]);
}

}  // namespace chipconfig
