// The Register Config dialogs of every chip, worked through the target
// settings as the user works them: open from the project file, click, OK, and
// check the stored options, the configuration words and the project file.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DialogScript.h"
#include "ProjectFixture.h"
#include "RegisterConfigScenarios.h"
#include "TargetSettings.h"
#include "chipconfig/ChipCatalogue.h"

namespace morvid::test {
namespace {

using platform::kDialogCancel;
using platform::kDialogOk;
using platform::kDialogOpen;

// Each Scenario carries a chip, the starting project bytes, the dialog id and caption expected,
// the controls to click and the texts to type, and the bytes and configuration words expected
// after OK.
class RegisterConfigScenario : public ProjectFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(RegisterConfigScenario, ClicksReachTheProjectFileAndTheConfigurationWords) {
  const Scenario& s = GetParam();
  // The chip must be set before OpenTargetSettings, because it decides which dialog id opens.
  chipconfig::SetChipType(s.chip);
  WriteOptions(Bytes(s.file));
  DialogScript script;
  // The handler runs while the dialog with this id is shown. It clicks first, then types, then
  // presses OK. Every scripted click must leave the dialog open (kDialogOpen), or the scenario
  // would end before OK.
  script.On(s.dialogId, [&](platform::DialogBehaviour& dialog) {
    for (uint16_t id : s.clicks) EXPECT_EQ(DialogScript::ClickUsable(dialog, id), kDialogOpen) << "control " << id;
    for (const auto& [id, text] : s.typed) DialogScript::Type(dialog, id, text);
    // OK's return value becomes the dialog result that OpenTargetSettings passes back.
    return DialogScript::ClickUsable(dialog, platform::kControlOk);
  });

  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);

  // Exactly one dialog, the scenario's, must have opened. The assertion stops the test here, so
  // Captions().front() is never read from an empty list.
  ASSERT_EQ(script.Shown(), std::vector<uint16_t>{s.dialogId});
  EXPECT_EQ(script.Captions().front(), s.caption);
  // StoredBytes(s) is the project content the scenario's clicks and typing should produce.
  EXPECT_EQ(ReadOptions(), StoredBytes(s));
  EXPECT_EQ(ConfigValues(), s.config);
}

// Each instance is named after the chip's model, so a failure names the chip.
INSTANTIATE_TEST_SUITE_P(EveryClass, RegisterConfigScenario, ::testing::ValuesIn(RegisterConfigScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(chipconfig::ModelOf(info.param.chip).name);
                         });

using RegisterConfigDialogs = ProjectFixture;

// The swapped reset-level group hides "2.8V"; a level no radio stands for
// (here 1, or 7 from a damaged file) checks none of the others.
TEST_F(RegisterConfigDialogs, RadiosShowOnlyTheValuesTheyStandFor) {
  // lvr and lvw are written to option bytes 7 and 8. checked lists the ids among 5011..5018 that
  // must show as checked, in ascending order.
  struct Case {
    int32_t chip;
    uint8_t lvr;
    uint8_t lvw;
    std::vector<uint16_t> checked;
  };
  const Case cases[] = {
      {chipconfig::kChipTK7325, 0, 1, {5012, 5016}},
      {chipconfig::kChipTK7325, 1, 0, {5015}},
      {chipconfig::kChipTK7342, 1, 3, {5012, 5018}},
      {chipconfig::kChipTK7342, 7, 5, {}},
      {chipconfig::kChipTK7326, 4, 3, {5018}},
  };
  // Every pass rewrites the project file and uses a fresh script, so no case inherits state from
  // the one before.
  for (const Case& c : cases) {
    chipconfig::SetChipType(c.chip);
    WriteOptions(Bytes({{7, c.lvr}, {8, c.lvw}}));
    DialogScript script;
    std::vector<uint16_t> checked;
    script.On(chipconfig::ModelOf(c.chip).dialogId, [&](platform::DialogBehaviour& dialog) {
      // Scans the whole range. An id for which Control yields nothing is skipped, so chips whose
      // dialogs lack some of these radios still compare cleanly.
      for (uint16_t id = 5011; id <= 5018; ++id) {
        const auto state = DialogScript::Control(dialog, id);
        if (state && state->checked) checked.push_back(id);
      }
      // Cancel closes without storing, so reading the radios cannot change the file used by the
      // next case.
      return dialog.Click(platform::kControlCancel);
    });
    EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogCancel);
    EXPECT_EQ(checked, c.checked) << chipconfig::ModelOf(c.chip).name << " LVR " << int(c.lvr);
  }
}

// The clicks include cache boxes, which change the download options while the dialog is open.
// Cancel must therefore restore the value parsed beforehand (1793), besides leaving the file
// alone.
TEST_F(RegisterConfigDialogs, CancelWritesNothingAndRestoresTheCacheOptions) {
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions(Bytes({{15, 1}}));
  // The file text is captured before opening, so Cancel can be checked to leave it byte for byte.
  const std::string before = ReadText(ProjectFile());
  Options().ParseOptionString("", "-O1793");
  DialogScript script;
  script.Clicks(5020, {1019, 5002, 1013}, platform::kControlCancel);

  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogCancel);

  EXPECT_EQ(ReadText(ProjectFile()), before);
  // The configuration words keep the values they had before opening; the clicks are not applied to
  // them.
  EXPECT_EQ(ConfigValues(), (std::array<uint16_t, 4>{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(Options().DownloadOptions(), 1793u);
}

// A project file that cannot be written (its temporary name is taken by a
// folder that is not empty): OK names the file in a message and leaves the
// dialog open, the file and the configuration words as they were; once the
// file can be written, OK stores the options.
TEST_F(RegisterConfigDialogs, AFailedSaveKeepsTheDialogOpenAndNamesTheFile) {
  // The save goes through the temporary name ProjectFile() + ".tmp~". A folder with content at
  // that name makes the write fail.
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions({});
  const std::string before = ReadText(ProjectFile());
  const std::filesystem::path blocker = ProjectFile() + ".tmp~";
  std::filesystem::create_directories(blocker / "taken");
  DialogScript script;
  // While the blocker exists, the first OK must fail and keep the dialog open with nothing
  // changed. Once the blocker is removed inside the same dialog, the second OK succeeds.
  script.On(5020, [&](platform::DialogBehaviour& dialog) {
    DialogScript::ClickUsable(dialog, 1019);
    EXPECT_EQ(DialogScript::ClickUsable(dialog, platform::kControlOk), kDialogOpen);
    EXPECT_EQ(ReadText(ProjectFile()), before);
    EXPECT_EQ(ConfigValues(), (std::array<uint16_t, 4>{0xAA, 0xBB, 0xCC, 0xDD}));
    std::filesystem::remove_all(blocker);
    return DialogScript::ClickUsable(dialog, platform::kControlOk);
  });

  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);

  // Only the failed OK shows a message box; the successful one adds none.
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_NE(script.Boxes()[0].text.find(std::filesystem::path(ProjectFile()).parent_path().string()),
            std::string::npos) << script.Boxes()[0].text;
  EXPECT_NE(script.Boxes()[0].text.find("Kv73ProjCfg.ini"), std::string::npos) << script.Boxes()[0].text;
  // The single click on 1019 shows up in both places: option byte kOptWdtEn becomes 1, and the
  // third configuration word becomes 0x20, with the others 0.
  EXPECT_EQ(ReadOptions()[kOptWdtEn], 1);
  EXPECT_EQ(ConfigValues(), (std::array<uint16_t, 4>{0x00, 0x00, 0x20, 0x00}));
}

// Clicking cache boxes 5002 and 5001 changes the download options at once. The value read before
// OK (0x706) must equal the value after it, so OK neither undoes nor recomputes them.
TEST_F(RegisterConfigDialogs, CacheBoxesActAtOnceAndStayAfterOk) {
  chipconfig::SetChipType(chipconfig::kChipTK7326);
  WriteOptions({});
  DialogScript script;
  uint32_t during = 0;
  script.On(5025, [&](platform::DialogBehaviour& dialog) {
    // With an empty option record, 5002 opens unchecked.
    EXPECT_FALSE(DialogScript::Control(dialog, 5002)->checked);
    DialogScript::ClickUsable(dialog, 5002);
    DialogScript::ClickUsable(dialog, 5001);
    during = Options().DownloadOptions();
    return DialogScript::ClickUsable(dialog, platform::kControlOk);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_EQ(during, 0x706u);
  EXPECT_EQ(Options().DownloadOptions(), 0x706u);
}

// Display style: unchecking protection forgets partial protection; classic
// style: the radio choice comes back.
TEST_F(RegisterConfigDialogs, ProtectionOffAndOnAgain) {
  // The same starting record (bytes 0, 2 and 4 set to 1, 1 and 12) gives a different byte 2 after
  // protection is turned off and on again, depending on the dialog style of the chip.
  const struct {
    int32_t chip;
    uint8_t storedLockByte;
  } cases[] = {{chipconfig::kChipTK7325, 0}, {chipconfig::kChipTK7320, 1}};
  for (const auto& c : cases) {
    chipconfig::SetChipType(c.chip);
    WriteOptions(Bytes({{0, 1}, {2, 1}, {4, 12}}));
    DialogScript script;
    // No closing id is given and the result is expected to be kDialogOk, so Clicks ends with OK
    // here.
    script.Clicks(chipconfig::ModelOf(c.chip).dialogId, {1014, 1014});
    EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
    EXPECT_EQ(ReadOptions()[2], c.storedLockByte) << chipconfig::ModelOf(c.chip).name;
  }
}

// Byte 4 (12) appears as the sector text of 5026 next to "Partial Encrypt". The classic sector
// edits 5009 and 5010 stay hidden. Turning protection off with 1014 switches the label to a
// disabled "Full Encrypt" and hides the sector.
TEST_F(RegisterConfigDialogs, TheProtectionDisplayShowsPartialProtectionAndItsSector) {
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions(Bytes({{0, 1}, {2, 1}, {4, 12}}));
  DialogScript script;
  script.On(5020, [](platform::DialogBehaviour& dialog) {
    EXPECT_EQ(DialogScript::Control(dialog, 5027)->text, "Partial Encrypt");
    EXPECT_TRUE(DialogScript::Control(dialog, 5027)->enabled);
    EXPECT_TRUE(DialogScript::Control(dialog, 5026)->visible);
    EXPECT_EQ(DialogScript::Control(dialog, 5026)->text, "12");
    EXPECT_FALSE(DialogScript::Control(dialog, 5009)->visible);
    EXPECT_FALSE(DialogScript::Control(dialog, 5010)->visible);
    DialogScript::ClickUsable(dialog, 1014);
    EXPECT_EQ(DialogScript::Control(dialog, 5027)->text, "Full Encrypt");
    EXPECT_FALSE(DialogScript::Control(dialog, 5027)->enabled);
    EXPECT_FALSE(DialogScript::Control(dialog, 5026)->visible);
    return dialog.Click(platform::kControlCancel);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogCancel);
  // Confirms the handler ran at all; otherwise its expectations would be skipped without a
  // failure.
  EXPECT_TRUE(script.AllHandlersUsed());
}

// Non-numeric text is taken as 0. Values above 255 are refused. 4294967296 is one past the 32-bit
// range, so a parse that wrapped around could not pass it as a small number.
TEST_F(RegisterConfigDialogs, ClassicSectorTextsAreNumbersUpTo255) {
  const struct {
    const char* text;
    bool accepted;
    uint8_t stored;
  } cases[] = {{"abc", true, 0}, {"17", true, 17}, {"255", true, 255}, {"300", false, 0}, {"4294967296", false, 0}};
  for (const auto& c : cases) {
    chipconfig::SetChipType(chipconfig::kChipTK7320);
    WriteOptions(Bytes({{0, 1}, {2, 1}, {4, 5}}));
    DialogScript script;
    int firstOk = kDialogOpen;
    script.On(5006, [&](platform::DialogBehaviour& dialog) {
      EXPECT_FALSE(DialogScript::Control(dialog, 5009)->enabled);  // only TKC7300 edits the start sector
      EXPECT_TRUE(DialogScript::Control(dialog, 5010)->enabled);
      DialogScript::Type(dialog, 5010, c.text);
      // The first OK's result is recorded. If the text is refused, the dialog is still open and
      // Cancel closes it, so the case ends either way.
      firstOk = dialog.Click(platform::kControlOk);
      if (firstOk != kDialogOpen) return firstOk;
      return dialog.Click(platform::kControlCancel);
    });
    OpenTargetSettings(ProjectPath().c_str());
    EXPECT_EQ(firstOk, c.accepted ? kDialogOk : kDialogOpen) << c.text;
    EXPECT_EQ(script.Boxes().size(), c.accepted ? 0u : 1u) << c.text;
    // On refusal, byte 4 keeps the 5 written before opening.
    EXPECT_EQ(ReadOptions()[4], c.accepted ? c.stored : 5) << c.text;
  }
}

// With protection off neither radio is checked, so OK stores partial (1),
// while the lock byte stays 0.
TEST_F(RegisterConfigDialogs, ClassicOkWithProtectionOffStoresByteTwoAsOne) {
  // A classic-style chip with an empty record closed with OK and no clicks: byte 2 becomes 1 while
  // the fourth configuration word stays 0.
  chipconfig::SetChipType(chipconfig::kChipTK7321);
  WriteOptions({});
  DialogScript script;
  script.Clicks(5007, {});
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_EQ(ReadOptions()[2], 1);
  EXPECT_EQ(ConfigValues()[3], 0x00);
}

// "VCC Mode" and the external clock mode are one byte: the radios follow the
// box only at the next opening.
TEST_F(RegisterConfigDialogs, VccModeAndOscillatorModeShareOneByte) {
  chipconfig::SetChipType(chipconfig::kChipTK7326);
  // Two handlers are queued for 5025. The first opening clicks 5019 and takes OK; the second only
  // inspects. The radio therefore reflects the byte stored by the first opening.
  WriteOptions(Bytes({{19, 13}}));
  DialogScript script;
  script.Clicks(5025, {5019});
  script.On(5025, [](platform::DialogBehaviour& dialog) {
    EXPECT_TRUE(DialogScript::Control(dialog, 5034)->checked);
    EXPECT_FALSE(DialogScript::Control(dialog, 5034)->enabled);  // internal clock
    return dialog.Click(platform::kControlCancel);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogCancel);
  EXPECT_TRUE(script.AllHandlersUsed());
}

TEST_F(RegisterConfigDialogs, DependentControlsFollowTheirBytes) {
  chipconfig::SetChipType(chipconfig::kChipTK7356);
  // Bytes 5 = 1 and 19 = 14 start several groups disabled. Each later click is followed by the
  // enabled states it should flip.
  WriteOptions(Bytes({{5, 1}, {19, 14}}));
  DialogScript script;
  script.On(5025, [](platform::DialogBehaviour& dialog) {
    auto enabled = [&](uint16_t id) { return DialogScript::Control(dialog, id)->enabled; };
    EXPECT_FALSE(DialogScript::Control(dialog, 1015)->checked);  // detection off
    EXPECT_FALSE(enabled(1015));
    EXPECT_FALSE(enabled(1016));
    EXPECT_FALSE(enabled(5012));
    EXPECT_FALSE(enabled(5015));
    EXPECT_FALSE(enabled(1021));
    EXPECT_FALSE(enabled(5022));
    EXPECT_TRUE(DialogScript::Control(dialog, 5039)->visible);
    EXPECT_TRUE(enabled(5040));
    // These clicks go through dialog.Click directly, and their effect is checked only through the
    // enabled states that follow.
    dialog.Click(1019);
    EXPECT_TRUE(enabled(1021));
    dialog.Click(5021);
    EXPECT_TRUE(enabled(5022));
    EXPECT_TRUE(enabled(5033));
    dialog.Click(5020);
    EXPECT_FALSE(enabled(5022));
    dialog.Click(1022);
    EXPECT_FALSE(enabled(5040));
    EXPECT_FALSE(enabled(5041));
    return dialog.Click(platform::kControlCancel);
  });
  OpenTargetSettings(ProjectPath().c_str());
  EXPECT_TRUE(script.AllHandlersUsed());
}

// The three chips open their own dialog ids, yet each caption carries the chip's name. Only TK7356
// shows control 1022.
TEST_F(RegisterConfigDialogs, TheTk7326FamilyTakesItsCaptionAndVbbGroupFromTheChip) {
  const struct {
    int32_t chip;
    const char* caption;
    bool vbbShown;
  } cases[] = {{chipconfig::kChipTK7326, "TK7326 Register Config", false},
               {chipconfig::kChipTK7356, "TK7356 Register Config", true},
               {chipconfig::kChipTK7371, "TK7371 Register Config", false}};
  for (const auto& c : cases) {
    chipconfig::SetChipType(c.chip);
    WriteOptions({});
    DialogScript script;
    bool vbbShown = false;
    script.On(chipconfig::ModelOf(c.chip).dialogId, [&](platform::DialogBehaviour& dialog) {
      vbbShown = DialogScript::Control(dialog, 1022)->visible;
      return dialog.Click(platform::kControlCancel);
    });
    OpenTargetSettings(ProjectPath().c_str());
    EXPECT_EQ(script.Captions().at(0), c.caption);
    EXPECT_EQ(vbbShown, c.vbbShown) << c.caption;
  }
}

// A TK2410 record with both protection flags set opens as full protection and
// keeps its partial flag in the file; the lock byte is the full one.
TEST_F(RegisterConfigDialogs, Tk2410FullFlagOpensAsFullProtection) {
  // Bytes 0, 1 and 2 all set, with sector 9 in byte 4.
  chipconfig::SetChipType(chipconfig::kChipTK2410);
  WriteOptions(Bytes({{0, 1}, {1, 1}, {2, 1}, {4, 9}}));
  DialogScript script;
  script.On(5014, [](platform::DialogBehaviour& dialog) {
    EXPECT_EQ(DialogScript::Control(dialog, 5027)->text, "Full Encrypt");
    return dialog.Click(platform::kControlOk);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  // OK keeps byte 2 at 1, and the fourth configuration word becomes 0xFF.
  EXPECT_EQ(ReadOptions()[2], 1);
  EXPECT_EQ(ConfigValues()[3], 0xFF);
}

// Display-style dialogs are worked with the mouse: keys do nothing, Ctrl
// without F12 is only remembered, and classic dialogs take Enter as OK.
TEST_F(RegisterConfigDialogs, DisplayStyleDialogsConsumeKeys) {
  // KeyMessage returns true when the dialog swallows the key. Key-down of letters, Enter, Escape
  // and Tab are swallowed. F12 down and any key-up pass on. Ctrl down is swallowed but records a
  // flag per option class.
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions({});
  DialogScript script;
  script.On(5020, [](platform::DialogBehaviour& dialog) {
    EXPECT_TRUE(dialog.FiltersKeys());
    const std::initializer_list<uint32_t> keys = {'A', platform::kKeyEnter, platform::kKeyEscape, platform::kKeyTab};
    for (const uint32_t key : keys) {
      EXPECT_TRUE(dialog.KeyMessage(key, true)) << key;
    }
    EXPECT_FALSE(dialog.KeyMessage(platform::kKeyF12, true));  // F12 alone goes on
    EXPECT_FALSE(dialog.KeyMessage('A', false));
    EXPECT_TRUE(dialog.KeyMessage(platform::kKeyControl, true));
    EXPECT_TRUE(chipconfig::RegisterConfigDialog::ControlKeyHeld(chipconfig::OptionClass::kTk7325));
    return dialog.Click(platform::kControlCancel);
  });
  // The dialog closed before Ctrl was released, so the flag is still set afterwards.
  OpenTargetSettings(ProjectPath().c_str());
  // Ctrl released outside the dialog: the flag stays for the next one.
  EXPECT_TRUE(chipconfig::RegisterConfigDialog::ControlKeyHeld(chipconfig::OptionClass::kTk7325));

  // The classic TK7320 dialog does not filter keys, and Enter(0) closes it with OK.
  chipconfig::SetChipType(chipconfig::kChipTK7320);
  script.On(5006, [](platform::DialogBehaviour& dialog) {
    EXPECT_FALSE(dialog.FiltersKeys());
    return dialog.Enter(0);
  });
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
}

}  // namespace
}  // namespace morvid::test
