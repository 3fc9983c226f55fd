// The administrator path of the display-style dialogs: Ctrl+F12, the login,
// the Setting dialogs and what their OK does to the option bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "ProjectFixture.h"
#include "TargetSettings.h"
#include "chipconfig/AdminDialogs.h"
#include "chipconfig/PasswordHash.h"

namespace morvid::test {
namespace {

using chipconfig::AdminLoginDialog;
using chipconfig::SettingDialog;
using chipconfig::SettingExchange;
using chipconfig::SettingKind;
using platform::kDialogCancel;
using platform::kDialogOk;
using platform::kDialogOpen;

constexpr const char kPassword[] = "Qm3927";

std::string TestSetting() {
  return chipconfig::MakePasswordSetting(kPassword, {9, 8, 7, 6, 5, 4, 3, 2}, chipconfig::kMinPasswordIterations);
}

// Each KeyMessage call is expected to return true, meaning the dialog handled the key. Control
// goes down, then F12, then Control comes up; F12 is never released. ClassicDialogsHaveNoHook
// sends the same keys and expects false.
void PressCtrlF12(platform::DialogBehaviour& dialog) {
  EXPECT_TRUE(dialog.KeyMessage(platform::kKeyControl, true));
  EXPECT_TRUE(dialog.KeyMessage(platform::kKeyF12, true));
  EXPECT_TRUE(dialog.KeyMessage(platform::kKeyControl, false));
}

// Case differences log in: "qM3927" matches "Qm3927". A trailing space, a shorter text and an
// empty text are all refused. A refusal leaves the dialog open, raises exactly one "psw error" box
// and empties the edit.
TEST(AdminLogin, ThePasswordCountsInAnyCaseAndOnlyItsFirst15Characters) {
  const struct {
    std::string typed;
    int result;
  } cases[] = {
      {"Qm3927", kDialogOk},
      {"qM3927", kDialogOk},
      {"QM3927 ", kDialogOpen},
      {"Qm392", kDialogOpen},
      {"", kDialogOpen},
  };
  // Each case gets a fresh DialogScript and login, so Boxes() counts only that case's message
  // boxes.
  for (const auto& c : cases) {
    DialogScript script;
    AdminLoginDialog login(TestSetting());
    login.Open();
    EXPECT_EQ(login.InitialFocus(), chipconfig::kPasswordEdit);
    login.TextChanged(chipconfig::kPasswordEdit, c.typed);
    EXPECT_EQ(login.Click(chipconfig::kLoginButton), c.result) << c.typed;
    if (c.result == kDialogOpen) {
      ASSERT_EQ(script.Boxes().size(), 1u);
      EXPECT_EQ(script.Boxes()[0].text, "psw error");
      EXPECT_EQ(DialogScript::Control(login, chipconfig::kPasswordEdit)->text, "");  // never reported
    }
  }
  // Only the first 15 characters count.
  const std::string longPassword = "ABCDEFGHIJKLMNO";
  // The setting is made from 15 upper-case letters. Typing those letters in lower case plus "XYZ"
  // still logs in, because case is ignored and characters after the 15th are not compared.
  const std::string setting =
      chipconfig::MakePasswordSetting(longPassword, {1, 1, 1, 1, 1, 1, 1, 1}, chipconfig::kMinPasswordIterations);
  AdminLoginDialog login(setting);
  login.Open();
  login.TextChanged(chipconfig::kPasswordEdit, "abcdefghijklmnoXYZ");
  EXPECT_EQ(login.Click(chipconfig::kLoginButton), kDialogOk);
}

// Escape returns kDialogOpen, so it does not close the login. Enter with the Login button as the
// target also leaves it open. Enter from the password edit logs in. The Cancel button still
// cancels afterwards.
TEST(AdminLogin, EnterLogsInFromThePasswordOnlyAndEscDoesNothing) {
  DialogScript script;
  AdminLoginDialog login(TestSetting());
  login.Open();
  login.TextChanged(chipconfig::kPasswordEdit, "QM3927");
  EXPECT_EQ(login.Escape(), kDialogOpen);
  EXPECT_EQ(login.Enter(chipconfig::kLoginButton), kDialogOpen);
  EXPECT_EQ(login.Enter(chipconfig::kPasswordEdit), kDialogOk);
  EXPECT_EQ(login.Click(platform::kControlCancel), kDialogCancel);
}

// The three settings are an empty string, the plain password text, and a hash-style string the
// login cannot use. Each one refuses even the right password with the same "psw error" box a wrong
// password gets.
TEST(AdminLogin, AMissingOrMalformedSettingRefusesEveryPassword) {
  for (const std::string& setting : {std::string(), std::string("Qm3927"), std::string("pbkdf2-sha256$1$00$00")}) {
    DialogScript script;
    AdminLoginDialog login(setting);
    login.Open();
    login.TextChanged(chipconfig::kPasswordEdit, kPassword);
    EXPECT_EQ(login.Click(chipconfig::kLoginButton), kDialogOpen) << setting;
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, "psw error");
  }
}

// With {1, 4, 12, 1, 0, 2}, 5021 opens checked, 5009 shows "4" disabled, 5010 shows "12" enabled,
// and 5032 is checked. OK without changes hands back the same six values.
TEST(SettingDialog, OpeningShowsTheExchangeRecord) {
  SettingDialog setting(SettingKind::kKv7326Encrypt, SettingExchange{1, 4, 12, 1, 0, 2});
  setting.Open();
  EXPECT_TRUE(DialogScript::Control(setting, 5021)->checked);
  EXPECT_EQ(DialogScript::Control(setting, 5009)->text, "4");
  EXPECT_FALSE(DialogScript::Control(setting, 5009)->enabled);
  EXPECT_EQ(DialogScript::Control(setting, 5010)->text, "12");
  EXPECT_TRUE(DialogScript::Control(setting, 5010)->enabled);
  EXPECT_TRUE(DialogScript::Control(setting, 5032)->checked);
  // Internal clock: the glitch filter is disabled but keeps its code.
  EXPECT_FALSE(DialogScript::Control(setting, 5037)->enabled);
  EXPECT_FALSE(DialogScript::Control(setting, 5031)->enabled);
  EXPECT_TRUE(DialogScript::Control(setting, 5031)->checked);
  EXPECT_EQ(setting.Click(platform::kControlOk), kDialogOk);
  EXPECT_EQ(setting.Exchange(), (SettingExchange{1, 4, 12, 1, 0, 2}));

  // The kEncryptConfig kind opened with a first value of 0 disables 5010 and has no 5032 or 5035
  // control at all.
  SettingDialog plain(SettingKind::kEncryptConfig, SettingExchange{0, 0, 3, 0, 0, 0});
  plain.Open();
  EXPECT_FALSE(DialogScript::Control(plain, 5010)->enabled);
  EXPECT_FALSE(DialogScript::Control(plain, 5032).has_value());
  EXPECT_FALSE(DialogScript::Control(plain, 5035).has_value());
}

// Only 1 to 255 are accepted, so "1" and "255" pass; "0", "abc", "256" and "300" are refused. An
// accepted text stays in the field without a box, and OK closes the dialog.
TEST(SettingDialog, EndSectorZeroOrAbove255IsRefused) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {{"0", false}, {"abc", false}, {"256", false}, {"300", false}, {"1", true}, {"255", true}};
  for (const auto& c : cases) {
    DialogScript script;
    SettingDialog setting(SettingKind::kEncryptConfig, SettingExchange{1, 0, 7, 0, 0, 0});
    setting.Open();
    DialogScript::Type(setting, 5010, c.text);
    if (c.accepted) {
      EXPECT_TRUE(script.Boxes().empty()) << c.text;
      EXPECT_EQ(DialogScript::Control(setting, 5010)->text, c.text);
      EXPECT_EQ(setting.Click(platform::kControlOk), kDialogOk);
      continue;
    }
    // Leaving the field puts the last accepted sector back.
    ASSERT_EQ(script.Boxes().size(), 1u) << c.text;
    EXPECT_EQ(script.Boxes()[0].caption, "warning");
    EXPECT_EQ(script.Boxes()[0].style, platform::kBoxIconWarning);
    EXPECT_EQ(DialogScript::Control(setting, 5010)->text, "7");
    // OK with the refused text still typed keeps the dialog open.
    setting.TextChanged(5010, c.text);
    EXPECT_EQ(setting.Click(platform::kControlOk), kDialogOpen) << c.text;
    EXPECT_EQ(script.Boxes().size(), 2u);
  }
  DialogScript script;
  // A record whose end sector is already 0 opens without complaint, but OK refuses it and names
  // the zero.
  SettingDialog zero(SettingKind::kEncryptConfig, SettingExchange{1, 0, 0, 0, 0, 0});
  zero.Open();
  EXPECT_EQ(zero.Click(platform::kControlOk), kDialogOpen);
  EXPECT_EQ(script.Boxes().at(0).text, "it can't be set 0, ");
}

// Runs the whole path from OpenTargetSettings over the fixture's project file. Handlers are keyed
// by dialog id and fire as each nested modal dialog opens.
class AdminPath : public ProjectFixture {
 protected:
  // Opens the chip's dialog, logs in (after one wrong password) and runs
  // `setting` in the Setting dialog; then OK in the register dialog.
  void Run(int32_t chip, const OptionBytes& file, uint16_t settingId,
           const std::function<int(platform::DialogBehaviour&)>& setting) {
    chipconfig::SetChipType(chip);
    WriteOptions(file);
    // Ctrl+F12 runs the login and Setting handlers as nested dialogs before PressCtrlF12 returns.
    // The controls are captured after that, so Shown() sees what the Setting's OK did to the
    // register dialog before its own OK stores it.
    script.On(chipconfig::ModelOf(chip).dialogId, [&](platform::DialogBehaviour& dialog) {
      PressCtrlF12(dialog);
      registerDialogAfterSetting = dialog.Controls();
      return dialog.Click(platform::kControlOk);
    });
    // A wrong password first, which leaves the single "psw error" box the tests check. Then the
    // right one in different case.
    script.On(chipconfig::kAdminLoginDialogId, [](platform::DialogBehaviour& login) {
      login.TextChanged(chipconfig::kPasswordEdit, "qm3928");
      EXPECT_EQ(login.Click(chipconfig::kLoginButton), kDialogOpen);
      login.TextChanged(chipconfig::kPasswordEdit, "qM3927");
      return login.Click(chipconfig::kLoginButton);
    });
    script.On(settingId, setting);
    // kDialogOk comes from the register dialog's own OK. AllHandlersUsed fails the test if any
    // scripted dialog never opened.
    EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
    EXPECT_TRUE(script.AllHandlersUsed());
  }
  // A missing id records a failure and returns a default ControlState, so the test continues and
  // reports every wrong control.
  platform::ControlState Shown(uint16_t id) const {
    for (const auto& state : registerDialogAfterSetting) {
      if (state.id == id) return state;
    }
    ADD_FAILURE() << "no control " << id;
    return {};
  }

  DialogScript script;
  std::vector<platform::ControlState> registerDialogAfterSetting;
};

// The shipped configuration's password, a wrong one first, partial protection
// up to sector 12: protection turns on and reaches the lock byte.
TEST_F(AdminPath, PartialProtectionReachesTheConfigurationBytes) {
  // 5021 turns on partial protection and "12" is its end sector. The result: bytes 0 and 2 become
  // 1, byte 4 becomes 12, and configuration word 3 is 0x80 | 12 = 0x8C.
  Run(chipconfig::kChipTK7325, {}, chipconfig::kKv7325EncryptDialogId, [](platform::DialogBehaviour& setting) {
    EXPECT_EQ(setting.Click(5021), kDialogOpen);
    DialogScript::Type(setting, 5010, "12");
    return setting.Click(platform::kControlOk);
  });
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "psw error");
  EXPECT_TRUE(Shown(1014).checked);
  EXPECT_EQ(Shown(5027).text, "Partial Encrypt");
  EXPECT_TRUE(Shown(5026).visible);
  EXPECT_EQ(Shown(5026).text, "12");
  const OptionBytes stored = ReadOptions();
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[2], 1);
  EXPECT_EQ(stored[4], 12);
  EXPECT_EQ(ConfigValues()[3], 0x80 | 12);
}

// Clearing partial protection leaves protection on and shows full protection;
// the full-protection flag of TK7342 follows; 2.8 V is not offered here.
TEST_F(AdminPath, ClearingPartialProtectionKeepsProtectionOn) {
  // The file holds partial protection (bytes 0 and 2 set) with end sector 30. Unchecking 5021
  // moves the flag from byte 2 to byte 1, and word 3 becomes 0xFF.
  OptionBytes file{};
  file[0] = 1;
  file[2] = 1;
  file[4] = 30;
  Run(chipconfig::kChipTK7342, file, chipconfig::kEncryptConfigDialogId, [](platform::DialogBehaviour& setting) {
    EXPECT_TRUE(DialogScript::Control(setting, 5021)->checked);
    setting.Click(5021);
    return setting.Click(platform::kControlOk);
  });
  EXPECT_EQ(Shown(5027).text, "Full Encrypt");
  EXPECT_FALSE(Shown(5026).visible);
  const OptionBytes stored = ReadOptions();
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[1], 1);
  EXPECT_EQ(stored[2], 0);
  EXPECT_EQ(ConfigValues()[3], 0xFF);
}

// 5032 opens checked only when byte 7 is 1. Unchecking it from 1 stores 3, leaving 2 unchecked
// keeps 2, and checking it from 0 stores 1. Clicking 5033 stores 3 in byte 11 in every case.
TEST_F(AdminPath, ResetLevelAndGlitchFilterOfTheAdminSetting) {
  const struct {
    uint8_t lvr;
    bool tick28;
    uint8_t stored;
  } cases[] = {{1, false, 3}, {2, false, 2}, {0, true, 1}};
  for (const auto& c : cases) {
    OptionBytes file{};
    file[7] = c.lvr;
    file[9] = 1;  // external clock: the glitch filter can be chosen
    file[19] = 13;
    Run(chipconfig::kChipTK7326, file, chipconfig::kKv7326EncryptDialogId, [&](platform::DialogBehaviour& setting) {
      EXPECT_EQ(DialogScript::Control(setting, 5032)->checked, c.lvr == 1);
      // Click only when the box's opening state (byte 7 == 1) differs from the wanted tick28.
      if ((c.lvr == 1) != c.tick28) setting.Click(5032);
      DialogScript::Type(setting, 5010, "5");
      EXPECT_TRUE(DialogScript::Control(setting, 5033)->enabled);
      setting.Click(5033);
      return setting.Click(platform::kControlOk);
    });
    const OptionBytes stored = ReadOptions();
    EXPECT_EQ(stored[7], c.stored) << "LVR " << int(c.lvr);
    EXPECT_EQ(stored[11], 3);
    EXPECT_EQ(Shown(5011).checked, false);  // "2.8V" is hidden in this dialog
  }
}

// Two handlers for the login id are used in order. The first Ctrl+F12 gets a cancelled login. The
// second logs in, and its Setting dialog is cancelled after a change, so byte 4 stays 9 and
// nothing else changes.
TEST_F(AdminPath, ALoginCancelledOrASettingCancelledChangesNothing) {
  chipconfig::SetChipType(chipconfig::kChipTK7335);
  OptionBytes file{};
  file[4] = 9;
  WriteOptions(file);
  script.On(5021, [](platform::DialogBehaviour& dialog) {
    PressCtrlF12(dialog);
    PressCtrlF12(dialog);
    return dialog.Click(platform::kControlOk);
  });
  script.On(chipconfig::kAdminLoginDialogId, [](platform::DialogBehaviour& login) {
    return login.Click(platform::kControlCancel);
  });
  script.On(chipconfig::kAdminLoginDialogId, [](platform::DialogBehaviour& login) {
    login.TextChanged(chipconfig::kPasswordEdit, kPassword);
    return login.Click(chipconfig::kLoginButton);
  });
  script.On(chipconfig::kEncryptConfigDialogId, [](platform::DialogBehaviour& setting) {
    setting.Click(5021);
    return setting.Click(platform::kControlCancel);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_TRUE(script.AllHandlersUsed());
  EXPECT_EQ(ReadOptions(), file);
  // Every Ctrl+F12 asks for the password again.
  EXPECT_EQ(script.Shown(), (std::vector<uint16_t>{5021, 5013, 5013, 5011}));
}

// The classic dialogs have no administrator hook.
TEST_F(AdminPath, ClassicDialogsHaveNoHook) {
  // The TK7320 dialog returns false for both keys, meaning they are not handled. The Shown() list
  // proves no login opened; the result of OpenTargetSettings is not checked.
  chipconfig::SetChipType(chipconfig::kChipTK7320);
  WriteOptions({});
  script.On(5006, [](platform::DialogBehaviour& dialog) {
    EXPECT_FALSE(dialog.KeyMessage(platform::kKeyControl, true));
    EXPECT_FALSE(dialog.KeyMessage(platform::kKeyF12, true));
    return dialog.Click(platform::kControlCancel);
  });
  OpenTargetSettings(ProjectPath().c_str());
  EXPECT_EQ(script.Shown(), std::vector<uint16_t>{5006});
}

}  // namespace
}  // namespace morvid::test
