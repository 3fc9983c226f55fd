// The real dialogs: each one is built from its template in the resources and
// run with the Win32 dialog functions; a script works it through window
// messages as a user would. Every control the behaviour knows must exist in
// the template with its text, and show the behaviour's opening state.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "ProjectFixture.h"
#include "RegisterConfigScenarios.h"
#include "TargetSettings.h"
#include "WindowScript.h"
#include "chipconfig/AdminDialogs.h"
#include "morvid_exports.h"

namespace morvid::test {
namespace {

using platform::kDialogOk;

// The controls as the behaviour opens them, taken from a headless run.
std::vector<platform::ControlState> OpeningStates(int32_t chip, const std::string& projectPath) {
  std::vector<platform::ControlState> states;
  DialogScript script;
  // The handler is keyed to the chip model's dialog id, so it fires only when OpenTargetSettings
  // reaches that dialog; it copies the control list and answers with Cancel, so the headless run
  // ends without OK.
  script.On(chipconfig::ModelOf(chip).dialogId, [&](platform::DialogBehaviour& dialog) {
    states = dialog.Controls();
    return dialog.Click(platform::kControlCancel);
  });
  // The result code is ignored because only the captured list matters; the list stays empty if the
  // handler never fired, and the caller asserts against that.
  OpenTargetSettings(projectPath.c_str());
  return states;
}

// Checks the real window against the behaviour's list one control id at a time; a missing id
// records a failure and moves on, so a single run reports every absent control.
void ExpectControlsShowTheirState(HWND dialog, const std::vector<platform::ControlState>& states) {
  for (const platform::ControlState& state : states) {
    HWND control = WindowScript::Item(dialog, state.id);
    if (control == nullptr) {
      ADD_FAILURE() << "control " << state.id << " missing";
      continue;
    }
    // An empty behaviour text is not compared, so such a control may show any text in the
    // template.
    if (!state.text.empty()) {
      EXPECT_EQ(WindowScript::Text(control), state.text) << "control " << state.id;
    }
    EXPECT_EQ(WindowScript::Visible(control), state.visible) << "control " << state.id;
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, state.enabled) << "control " << state.id;
    // The check state is compared only for controls the behaviour marks as having no text.
    if (!state.hasText) {
      EXPECT_EQ(WindowScript::Checked(control), state.checked) << "control " << state.id;
    }
  }
}

class RealRegisterConfig : public ProjectFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(RealRegisterConfig, TheTemplateShowsTheBehaviourAndClicksReachTheFile) {
  const Scenario& s = GetParam();
  chipconfig::SetChipType(s.chip);
  // The options are written before both runs, so the headless dialog and the real dialog open from
  // the same stored bytes.
  WriteOptions(Bytes(s.file));
  const std::vector<platform::ControlState> opening = OpeningStates(s.chip, ProjectPath());
  // An empty list would let the template check pass without comparing anything.
  ASSERT_FALSE(opening.empty());

  WindowScript script;
  script.Then(s.caption, [&](HWND dialog) {
    ExpectControlsShowTheirState(dialog, opening);
    // All clicks come before any typing, each in scenario order, and OK is clicked last.
    for (uint16_t id : s.clicks) WindowScript::Click(dialog, id);
    for (const auto& [id, text] : s.typed) WindowScript::Type(dialog, id, text.c_str());
    WindowScript::Click(dialog, IDOK);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(ReadOptions(), StoredBytes(s));
  EXPECT_EQ(ConfigValues(), s.config);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, RealRegisterConfig, ::testing::ValuesIn(RegisterConfigScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           // Each instance is named after its chip model, so two scenarios for one
                           // model would give gtest duplicate test names.
                           return std::string(chipconfig::ModelOf(info.param.chip).name);
                         });

using RealDialogs = ProjectFixture;

// Ctrl+F12, a wrong password ("psw error"), the right one in another case,
// partial protection up to sector 12 in the Setting dialog, OK.
TEST_F(RealDialogs, TheAdministratorPathEndToEnd) {
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions({});
  WindowScript script;
  // The keys are posted to the OK button rather than sent, so they queue in this order and reach
  // the dialog through its message loop.
  script.Then("TK7325 Register Config", [](HWND dialog) {
    HWND target = WindowScript::Item(dialog, IDOK);
    PostMessageA(target, WM_KEYDOWN, VK_CONTROL, 0);
    PostMessageA(target, WM_KEYDOWN, VK_F12, 0);
    PostMessageA(target, WM_KEYUP, VK_CONTROL, 0);
  });
  // The first password is rejected: the script expects a box captioned Morvid and then the login
  // dialog again, with the rejected text still in 5020.
  script.Then("Administrator", [](HWND login) {
    WindowScript::Type(login, 5020, "qm3928");
    WindowScript::Click(login, 5006);
  });
  script.Then("Morvid", [](HWND box) { WindowScript::Click(box, IDOK); });
  script.Then("Administrator", [](HWND login) {
    EXPECT_EQ(WindowScript::Text(WindowScript::Item(login, 5020)), "qm3928");
    WindowScript::Type(login, 5020, "qM3927");
    WindowScript::Click(login, 5006);
  });
  // Control 5009 starts disabled; the script clicks 5021, types 12 into 5010 and confirms.
  script.Then("Setting", [](HWND setting) {
    EXPECT_FALSE(IsWindowEnabled(WindowScript::Item(setting, 5009)));
    WindowScript::Click(setting, 5021);
    WindowScript::Type(setting, 5010, "12");
    WindowScript::Click(setting, IDOK);
  });
  // Back in the register dialog, the administrator's choice must already show: 1014 is checked,
  // 5027 reads Partial Encrypt, and 5026 is visible with 12.
  script.Then("TK7325 Register Config", [](HWND dialog) {
    EXPECT_TRUE(WindowScript::Checked(WindowScript::Item(dialog, 1014)));
    EXPECT_EQ(WindowScript::Text(WindowScript::Item(dialog, 5027)), "Partial Encrypt");
    EXPECT_TRUE(WindowScript::Visible(WindowScript::Item(dialog, 5026)));
    EXPECT_EQ(WindowScript::Text(WindowScript::Item(dialog, 5026)), "12");
    WindowScript::Click(dialog, IDOK);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_TRUE(script.Done());
  const OptionBytes stored = ReadOptions();
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[2], 1);
  EXPECT_EQ(stored[4], 12);
  // The expected value ORs 0x80 with 12, giving 0x8C.
  EXPECT_EQ(ConfigValues()[3], 0x80 | 12);
}

// The administrator's dialogs from their templates: every control the
// behaviour knows, with its text and opening state; Cancel closes them.
TEST_F(RealDialogs, TheAdministratorDialogsMatchTheirBehaviours) {
  const chipconfig::SettingExchange exchange{1, 3, 12, 1, 1, 2};
  struct Case {
    const char* caption;
    std::function<std::unique_ptr<platform::DialogBehaviour>()> make;
  };
  // Each factory captures exchange by reference and kind by value; exchange lives until the test
  // ends.
  auto setting = [&](chipconfig::SettingKind kind) {
    return [&exchange, kind] { return std::make_unique<chipconfig::SettingDialog>(kind, exchange); };
  };
  const Case cases[] = {
      {"Setting", setting(chipconfig::SettingKind::kEncryptConfig)},
      {"Setting", setting(chipconfig::SettingKind::kKv7325Encrypt)},
      {"Admin Setting", setting(chipconfig::SettingKind::kKv7326Encrypt)},
      {"Administrator", [] { return std::make_unique<chipconfig::AdminLoginDialog>(std::string()); }},
  };
  // Every case makes two instances. The twin is opened headless to read its opening controls, and
  // a fresh instance that was never opened runs modally, so the real run starts from the same
  // point.
  for (const Case& c : cases) {
    std::unique_ptr<platform::DialogBehaviour> twin = c.make();
    twin->Open();
    const std::vector<platform::ControlState> opening = twin->Controls();
    std::unique_ptr<platform::DialogBehaviour> dialog = c.make();
    WindowScript script;
    script.Then(c.caption, [&](HWND window) {
      ExpectControlsShowTheirState(window, opening);
      WindowScript::Click(window, IDCANCEL);
    });
    // The script clicks IDCANCEL, so the modal run must report Cancel; the caption names the
    // failing case.
    EXPECT_EQ(platform::RunModalDialog(nullptr, *dialog), platform::kDialogCancel) << c.caption;
    EXPECT_TRUE(script.Done()) << c.caption;
  }
}

TEST_F(RealDialogs, FlashDownloadSetupFromItsTemplate) {
  WindowScript script;
  script.Then("Flash Download Setup", [](HWND dialog) {
    for (int id : {5003, 5004, 5005}) EXPECT_TRUE(WindowScript::Checked(WindowScript::Item(dialog, id))) << id;
    EXPECT_EQ(WindowScript::Text(WindowScript::Item(dialog, 5004)), "Program Flash");
    // The template size of 186 by 96 dialog units is converted to pixels with the dialog's own
    // font, and the client area must match it exactly.
    RECT rect{0, 0, 186, 96};
    MapDialogRect(dialog, &rect);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, rect.right);
    EXPECT_EQ(client.bottom, rect.bottom);
    // 5003 and 5005 start checked, so these clicks clear them while 5004 stays checked.
    WindowScript::Click(dialog, 5003);
    WindowScript::Click(dialog, 5005);
    WindowScript::Click(dialog, IDOK);
  });
  // The value after -O is expected to go from 1792, which is 0x700, to 512, which is 0x200, so
  // clearing the two boxes takes 0x500 away.
  char options[64] = "-S1 -B115200 -O1792";
  MorvidSetupRequest request{};
  request.deviceName = "";
  request.optionBuffer = options;
  EXPECT_EQ(DllUv3Cap(110, &request), 1u);
  EXPECT_TRUE(script.Done());
  EXPECT_STREQ(options, "-S1 -B115200 -O512");
}

// Each call of the menu handler toggles the modeless dialog. The first call opens it, the second
// closes it and leaves its position in the descriptor, the third reopens it there, and the fourth
// closes it again.
TEST_F(RealDialogs, TheModelessDialogReopensWhereItWasClosed) {
  MorvidMenuEntry* menu = nullptr;
  AG_Init(0x0307, &menu);
  MorvidDialogDescriptor* descriptor = menu[1].dialog;
  menu[1].handler(&menu[1]);
  HWND window = static_cast<HWND>(static_cast<void*>(descriptor->window));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WindowScript::Text(window), "Modeless Dialog");
  // Moves the window to screen position 40,30 without changing its size or z-order.
  SetWindowPos(window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  menu[1].handler(&menu[1]);
  EXPECT_FALSE(IsWindow(window));
  // rect[0] and rect[1] hold the left and top edges recorded when the window closed.
  EXPECT_EQ(int32_t{descriptor->rect[0]}, 40);
  EXPECT_EQ(int32_t{descriptor->rect[1]}, 30);
  menu[1].handler(&menu[1]);
  window = static_cast<HWND>(static_cast<void*>(descriptor->window));
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  menu[1].handler(&menu[1]);
}

}  // namespace
}  // namespace morvid::test
