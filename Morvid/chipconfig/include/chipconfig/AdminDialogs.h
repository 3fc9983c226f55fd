// The administrator's dialogs of the display-style Register Config dialogs:
// the login ("Administrator") and the three Setting dialogs that edit partial
// protection, its sectors, the 2.8 V reset level and the glitch filter through
// a small exchange record.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "chipconfig/DialogControls.h"
#include "morvid/platform/dialog.h"

namespace chipconfig {

// Dialog template ids and control ids.
enum : uint16_t {
  kAdminLoginDialogId = 5013,
  kEncryptConfigDialogId = 5011,
  kKv7325EncryptDialogId = 5022,
  kKv7326EncryptDialogId = 5026,

  kLoginButton = 5006,
  kPasswordEdit = 5020,
  kPartialEncryptBox = 5021,
  kStartSectorEdit = 5009,
  kEndSectorEdit = 5010,
  kLvr28Box = 5032,
  kGlitchGroup = 5037,
  kGlitchUnused = 5035,
  kGlitch5ns = 5036,
  kGlitch10ns = 5031,
  kGlitch15ns = 5033,
};

// The caption of the driver's own message boxes.
constexpr const char kApplicationName[] = "Morvid";

// The section and key of the tool configuration that hold the administrator
// password setting (see PasswordHash.h).
constexpr const char kAdminPasswordSection[] = "USBTOOL";
constexpr const char kAdminPasswordKey[] = "ADMIN_PASSWORD_HASH";

// The administrator password setting of the tool configuration file at
// `toolConfigPath`; empty when the file or the key is missing.
std::string AdminPasswordSettingOf(const std::string& toolConfigPath);

// The login. Ends with OK only after a password that matches the setting;
// a wrong password, or a missing or malformed setting, shows "psw error".
class AdminLoginDialog : public morvid::platform::DialogBehaviour {
 public:
  // The characters of the typed text that count.
  static constexpr std::size_t kPasswordLength = 15;

  explicit AdminLoginDialog(std::string passwordSetting);
  ~AdminLoginDialog() override;

  uint16_t ResourceId() const override { return kAdminLoginDialogId; }
  void Open() override;
  std::string Caption() const override { return {}; }
  // The password edit is reported without its text: the typed password
  // never leaves the dialog.
  std::vector<morvid::platform::ControlState> Controls() const override;
  uint16_t InitialFocus() const override { return kPasswordEdit; }
  int Click(uint16_t id) override;
  void TextChanged(uint16_t id, const std::string& text) override;
  int Enter(uint16_t focusId) override;
  int Escape() override { return morvid::platform::kDialogOpen; }

 private:
  int Login();

  std::string m_setting;
  DialogControls m_controls;
};

// The exchange record between a register dialog and its Setting dialog.
enum SettingByte : std::size_t {
  kSetPartial = 0,     // partial protection, 1 or 0
  kSetStartSector = 1,
  kSetEndSector = 2,
  kSetLvr28 = 3,       // reset level 2.8 V, 1 or 0
  kSetExternalClock = 4,
  kSetGlitchFilter = 5,
};
using SettingExchange = std::array<uint8_t, 6>;

enum class SettingKind : uint8_t { kEncryptConfig, kKv7325Encrypt, kKv7326Encrypt };

// One of the three Setting dialogs; after OK, `Exchange` is the record read back.
class SettingDialog : public morvid::platform::DialogBehaviour {
 public:
  SettingDialog(SettingKind kind, const SettingExchange& exchange);

  SettingKind Kind() const { return m_kind; }
  const SettingExchange& Exchange() const { return m_exchange; }

  uint16_t ResourceId() const override;
  void Open() override;
  std::string Caption() const override { return {}; }
  std::vector<morvid::platform::ControlState> Controls() const override { return m_controls.States(); }
  int Click(uint16_t id) override;
  void TextChanged(uint16_t id, const std::string& text) override;
  void FocusLost(uint16_t id) override;

 private:
  bool HasLvr() const { return m_kind != SettingKind::kEncryptConfig; }
  bool HasGlitchFilter() const { return m_kind == SettingKind::kKv7326Encrypt; }
  // The sector of an edit's text, or nothing with the refusal shown.
  bool ReadEndSector(uint8_t& sector, bool onOk);
  int Ok();

  SettingKind m_kind;
  // Changed by the clicks; the sectors only by OK. The caller reads it back
  // only after OK.
  SettingExchange m_exchange;
  DialogControls m_controls;
};

}  // namespace chipconfig
