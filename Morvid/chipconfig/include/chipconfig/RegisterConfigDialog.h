// The behaviour of every Register Config dialog: opening from the option
// model, the click rules, the protection display (classic or administrator
// style), the administrator hook (Ctrl+F12) and OK / Cancel. The member's
// rows (RegisterConfigMembers.h) say which controls exist and what they set.
// OK stores the options through the caller's OptionsSave; a save that fails
// keeps the dialog open with a message naming the file.
#pragma once
#include <cstdint>
#include <string>

#include "chipconfig/DialogControls.h"
#include "chipconfig/OptionModel.h"
#include "chipconfig/RegisterConfigMembers.h"
#include "morvid/platform/dialog.h"

namespace chipconfig {

// The driver's DownloadOptions word, which the cache boxes change at once.
class DownloadOptionsPort {
 public:
  virtual ~DownloadOptionsPort() = default;
  virtual uint32_t Get() const = 0;
  virtual void Set(uint32_t value) = 0;
};

// What OK does to the project before the dialog may close.
class OptionsSave {
 public:
  virtual ~OptionsSave() = default;
  // Stores the model's options; false when the file could not be written.
  virtual bool Save() = 0;
  // The file Save writes, named in the message of a failed save.
  virtual std::string FileName() const = 0;
};

class RegisterConfigDialog : public morvid::platform::DialogBehaviour {
 public:
  // `model` holds the loaded options (LoadOptions ran) and outlives the
  // dialog. `adminPasswordSetting` is the administrator password setting of
  // the tool configuration (empty when there is none). `save` outlives the
  // dialog.
  RegisterConfigDialog(const RegisterConfigMember& member, OptionModel& model, DownloadOptionsPort& downloadOptions,
                       OptionsSave& save, std::string adminPasswordSetting);

  uint16_t ResourceId() const override { return m_member.dialogId; }
  void Open() override;
  std::string Caption() const override { return m_caption; }
  std::vector<morvid::platform::ControlState> Controls() const override { return m_controls.States(); }
  int Click(uint16_t id) override;
  void TextChanged(uint16_t id, const std::string& text) override;
  bool FiltersKeys() const override { return m_member.style == ProtectionStyle::kDisplay; }
  bool KeyMessage(uint32_t virtualKey, bool down) override;

  // The Ctrl-held flag of a class; it outlives the dialogs of the class.
  static bool ControlKeyHeld(OptionClass optionClass);
  static void ResetControlKeys();

 private:
  void BuildControls();
  void ShowBoundValues();
  void CheckRadios(uint8_t optionByte);
  void RefreshEnables();
  void RefreshProtection();
  const ControlRow* RowOf(uint16_t id) const;
  int Ok();
  int Cancel();
  void ClickBound(const ControlRow& row);
  void ClickProtection(uint16_t id);
  void RunAdministratorHook();

  const RegisterConfigMember& m_member;
  OptionModel& m_model;
  DownloadOptionsPort& m_downloadOptions;
  OptionsSave& m_save;
  std::string m_passwordSetting;
  uint32_t m_openingDownloadOptions = 0;
  std::string m_caption;
  DialogControls m_controls;
};

}  // namespace chipconfig
