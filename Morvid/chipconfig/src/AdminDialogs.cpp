/*
 * Runs the two administrator dialogs: a login that checks a typed password against the stored
 * PBKDF2 setting, and the Setting dialog that edits the partial-encryption, sector, 2.8V and
 * glitch-filter values of a SettingExchange. The login's setting text comes from the tool
 * configuration through AdminPasswordSettingOf. Typed password text is zeroed whenever it is
 * replaced, whenever control states are handed to the platform, and when the login dialog is
 * destroyed. The Setting dialog fills its controls from the exchange in Open. Box and radio clicks
 * write the exchange at once; the sector edits are checked on focus loss and on OK.
 */
#include "chipconfig/AdminDialogs.h"

#include <utility>

#include "chipconfig/PasswordHash.h"
#include "fileutil/IniFile.h"
#include "morvid/platform/host_window.h"

namespace chipconfig {
namespace {

using morvid::platform::kDialogCancel;
using morvid::platform::kDialogOk;
using morvid::platform::kDialogOpen;

// Sectors are single bytes: a typed end sector above this is refused with kLargeSectorWarning.
constexpr uint64_t kHighestSector = 255;

constexpr const char kPasswordError[] = "psw error";
constexpr const char kZeroSectorWarning[] = "it can't be set 0, please entry another value.";
constexpr const char kZeroSectorOnOk[] = "it can't be set 0, ";
constexpr const char kLargeSectorWarning[] = "it can't be set above 255, please entry another value.";
constexpr const char kWarningCaption[] = "warning";

struct GlitchRadio {
  uint16_t id;
  const char* text;
  uint8_t value;
};
constexpr GlitchRadio kGlitchRadios[] = {
    {kGlitchUnused, "Unused", 0}, {kGlitch5ns, "5nS", 1}, {kGlitch10ns, "10nS", 2}, {kGlitch15ns, "15nS", 3}};

// The volatile pointer keeps the zeroing writes from being dropped as dead stores before clear
// releases the contents.
void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

std::string AdminPasswordSettingOf(const std::string& toolConfigPath) {
  C_CLIniFile document(toolConfigPath.c_str());
  // A file that cannot be loaded gives an empty setting, which PasswordMatches treats as
  // malformed, so no password logs in.
  if (!document.Load()) return {};
  return document.GetString(kAdminPasswordSection, kAdminPasswordKey, "");
}

AdminLoginDialog::AdminLoginDialog(std::string passwordSetting) : m_setting(std::move(passwordSetting)) {}

AdminLoginDialog::~AdminLoginDialog() {
  if (DialogControl* edit = m_controls.Find(kPasswordEdit)) Wipe(edit->state.text);
}

void AdminLoginDialog::Open() {
  m_controls = DialogControls();
  m_controls.Add(kPasswordEdit, ControlKind::kEdit);
  m_controls.Add(kLoginButton, ControlKind::kButton, "Login");
  m_controls.Add(morvid::platform::kControlCancel, ControlKind::kButton, "Cancel");
}

// The returned copies carry no password text, so the typed text exists only in m_controls.
std::vector<morvid::platform::ControlState> AdminLoginDialog::Controls() const {
  std::vector<morvid::platform::ControlState> states = m_controls.States();
  for (morvid::platform::ControlState& state : states) {
    if (state.id == kPasswordEdit) Wipe(state.text);
  }
  return states;
}

int AdminLoginDialog::Click(uint16_t id) {
  if (id == kLoginButton) return Login();
  if (id == morvid::platform::kControlCancel) return kDialogCancel;
  return kDialogOpen;
}

void AdminLoginDialog::TextChanged(uint16_t id, const std::string& text) {
  // The old text is zeroed before the new text replaces it, so earlier contents do not linger in
  // its buffer.
  if (DialogControl* edit = m_controls.Find(id); edit != nullptr && id == kPasswordEdit) {
    Wipe(edit->state.text);
    edit->state.text = text;
  }
}

int AdminLoginDialog::Enter(uint16_t focusId) { return focusId == kPasswordEdit ? Login() : kDialogOpen; }

int AdminLoginDialog::Login() {
  const std::string& typed = m_controls.Find(kPasswordEdit)->state.text;
  // Only the first kPasswordLength characters are hashed; longer input is compared by that prefix
  // alone.
  const std::string_view counted = std::string_view(typed).substr(0, kPasswordLength);
  if (PasswordMatches(counted, m_setting)) return kDialogOk;
  morvid::platform::ShowMessageBox(BoxOwner(), kPasswordError, kApplicationName, morvid::platform::kBoxOk);
  return kDialogOpen;
}

SettingDialog::SettingDialog(SettingKind kind, const SettingExchange& exchange) : m_kind(kind), m_exchange(exchange) {}

uint16_t SettingDialog::ResourceId() const {
  switch (m_kind) {
    case SettingKind::kEncryptConfig:
      return kEncryptConfigDialogId;
    case SettingKind::kKv7325Encrypt:
      return kKv7325EncryptDialogId;
    case SettingKind::kKv7326Encrypt:
      return kKv7326EncryptDialogId;
  }
  // Reached only for a kind outside the three cases.
  return kEncryptConfigDialogId;
}

void SettingDialog::Open() {
  m_controls = DialogControls();
  m_controls.Add(morvid::platform::kControlOk, ControlKind::kButton, "OK");
  m_controls.Add(morvid::platform::kControlCancel, ControlKind::kButton, "Cancel");
  const bool partial = m_exchange[kSetPartial] != 0;
  m_controls.Add(kPartialEncryptBox, ControlKind::kCheckBox, "Partial Encrypt").state.checked = partial;
  m_controls.Add(kStartSectorEdit, ControlKind::kEdit, std::to_string(m_exchange[kSetStartSector])).state.enabled =
      false;
  m_controls.Add(kEndSectorEdit, ControlKind::kEdit, std::to_string(m_exchange[kSetEndSector])).state.enabled =
      partial;
  if (HasLvr()) m_controls.Add(kLvr28Box, ControlKind::kCheckBox, "2.8V").state.checked = m_exchange[kSetLvr28] != 0;
  if (HasGlitchFilter()) {
    const bool external = m_exchange[kSetExternalClock] != 0;
    m_controls.Add(kGlitchGroup, ControlKind::kGroupBox, "XT GF CFG").state.enabled = external;
    for (const GlitchRadio& radio : kGlitchRadios) {
      DialogControl& control = m_controls.Add(radio.id, ControlKind::kRadio, radio.text, kGlitchGroup);
      control.state.enabled = external;
      control.state.checked = m_exchange[kSetGlitchFilter] == radio.value;
    }
  }
}

int SettingDialog::Click(uint16_t id) {
  if (id == morvid::platform::kControlOk) return Ok();
  if (id == morvid::platform::kControlCancel) return kDialogCancel;
  if (id == kPartialEncryptBox) {
    // The click toggles the box's current state, stores 1 or 0 as the partial flag, and enables
    // the end-sector edit only while partial encryption is on.
    const bool checked = !m_controls.Checked(id);
    m_controls.SetChecked(id, checked);
    m_exchange[kSetPartial] = checked ? 1 : 0;
    m_controls.SetEnabled(kEndSectorEdit, checked);
  } else if (id == kLvr28Box && HasLvr()) {
    const bool checked = !m_controls.Checked(id);
    m_controls.SetChecked(id, checked);
    m_exchange[kSetLvr28] = checked ? 1 : 0;
  } else if (HasGlitchFilter()) {
    // Only an id from kGlitchRadios matches; CheckRadio clears the other radios of kGlitchGroup
    // before the radio's value is stored.
    for (const GlitchRadio& radio : kGlitchRadios) {
      if (radio.id != id) continue;
      m_controls.CheckRadio(id);
      m_exchange[kSetGlitchFilter] = radio.value;
    }
  }
  return kDialogOpen;
}

void SettingDialog::TextChanged(uint16_t id, const std::string& text) {
  if (id == kEndSectorEdit || id == kStartSectorEdit) m_controls.SetText(id, text);
}

// Text that is not a number reads as 0 and is refused like zero. For example, "300" exceeds 255:
// on focus loss a warning is shown and the edit is reset to the exchange's end sector; on OK a
// plain message is shown and the text stays as typed.
bool SettingDialog::ReadEndSector(uint8_t& sector, bool onOk) {
  const TypedNumber typed = ReadTypedNumber(m_controls.Text(kEndSectorEdit));
  const char* refusal = nullptr;
  if (typed.value == 0) refusal = onOk ? kZeroSectorOnOk : kZeroSectorWarning;
  if (typed.value > kHighestSector) refusal = kLargeSectorWarning;
  if (refusal == nullptr) {
    sector = static_cast<uint8_t>(typed.value);
    return true;
  }
  if (onOk) {
    morvid::platform::ShowMessageBox(BoxOwner(), refusal, kApplicationName, morvid::platform::kBoxOk);
  } else {
    morvid::platform::ShowMessageBox(BoxOwner(), refusal, kWarningCaption, morvid::platform::kBoxIconWarning);
    m_controls.SetText(kEndSectorEdit, std::to_string(m_exchange[kSetEndSector]));
  }
  return false;
}

// The result is unused: this only warns about the typed value and restores the edit.
void SettingDialog::FocusLost(uint16_t id) {
  uint8_t sector = 0;
  if (id == kEndSectorEdit) ReadEndSector(sector, false);
}

int SettingDialog::Ok() {
  // The start sector's edit is never enabled: it carries the loaded value.
  const TypedNumber start = ReadTypedNumber(m_controls.Text(kStartSectorEdit));
  uint8_t end = 0;
  // A refused end sector keeps the dialog open and leaves every exchange value unchanged.
  if (!ReadEndSector(end, true)) return kDialogOpen;
  // A start value out of range leaves the exchange's start sector as it was.
  if (start.value <= kHighestSector) m_exchange[kSetStartSector] = static_cast<uint8_t>(start.value);
  m_exchange[kSetEndSector] = end;
  // The partial flag is read again from the box, so OK stores what the box shows.
  m_exchange[kSetPartial] = m_controls.Checked(kPartialEncryptBox) ? 1 : 0;
  return kDialogOk;
}

}  // namespace chipconfig
