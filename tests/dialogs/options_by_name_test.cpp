// Chip options set by name go through the same option model, forces and
// store as the Register Config dialog: for every class, the scenario the
// dialog is clicked through, set by name instead, stores the same record and
// encodes the same configuration bytes, and a download's silent encoding of
// the stored file programs those bytes too. Then the refusals of names the
// dialog would not let change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "ProjectFixture.h"
#include "RegisterConfigScenarios.h"
#include "TargetSettings.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "chipconfig/NamedOptions.h"
#include "chipconfig/OptionEdit.h"
#include "chipconfig/ProjectOptions.h"
#include "chipconfig/RegisterConfigMembers.h"

namespace morvid::test {
namespace {

const chipconfig::RegisterConfigMember& MemberOfChip(int32_t chip) {
  return *chipconfig::MemberOf(chipconfig::OptionClassOf(chip));
}

// What a user of the command line types for the scenario: every option the
// dialog offers whose stored value differs from the file's. The kind of
// protection that stays off is OK's own doing, not a control's.
std::vector<chipconfig::OptionAssignment> AssignmentsOf(const Scenario& s) {
  const OptionBytes file = Bytes(s.file);
  const OptionBytes stored = StoredBytes(s);
  std::vector<chipconfig::OptionAssignment> assignments;
  for (const chipconfig::NamedOption& option : chipconfig::NamedOptionsOf(MemberOfChip(s.chip), s.chip)) {
    if (stored[option.optionByte] == file[option.optionByte]) continue;
    if (option.optionByte == kOptLockByte && stored[kOptLockEnable] == 0) continue;
    assignments.push_back({option.name, std::to_string(stored[option.optionByte])});
  }
  return assignments;
}

class OptionsByName : public ProjectFixture, public ::testing::WithParamInterface<Scenario> {
 protected:
  // The options set by name into the project file, as `morvid options set` does.
  bool SetByName(const Scenario& s, std::string* error) {
    EXPECT_TRUE(SetConfig(ProjectFile().c_str()));
    chipconfig::ProjectOptions options;
    EXPECT_TRUE(chipconfig::OpenProjectOptions(s.chip, &options));
    chipconfig::ApplyOpeningForces(MemberOfChip(s.chip), options.model);
    if (!chipconfig::ApplyAssignments(MemberOfChip(s.chip), options.model, AssignmentsOf(s), error)) return false;
    return chipconfig::SaveProjectOptions(options);
  }
};

TEST_P(OptionsByName, StoreAndEncodeAsTheDialogAndTheDownload) {
  const Scenario& s = GetParam();
  chipconfig::SetChipType(s.chip);

  WriteOptions(Bytes(s.file));
  DialogScript script;
  script.On(s.dialogId, [&](platform::DialogBehaviour& dialog) {
    for (uint16_t id : s.clicks) DialogScript::ClickUsable(dialog, id);
    for (const auto& [id, text] : s.typed) DialogScript::Type(dialog, id, text);
    return DialogScript::ClickUsable(dialog, platform::kControlOk);
  });
  ASSERT_EQ(OpenTargetSettings(ProjectPath().c_str()), platform::kDialogOk);
  const OptionBytes byDialog = ReadOptions();
  const auto dialogWords = ConfigValues();

  WriteOptions(Bytes(s.file));
  chipconfig::SetConfigWords(kUntouchedWords);
  std::string error;
  ASSERT_TRUE(SetByName(s, &error)) << error;
  EXPECT_EQ(ReadOptions(), byDialog);
  EXPECT_EQ(ConfigValues(), dialogWords);
  EXPECT_EQ(ConfigValues(), s.config);

  chipconfig::SetConfigWords(kUntouchedWords);
  ASSERT_TRUE(SetConfig(ProjectFile().c_str()));
  ASSERT_TRUE(chipconfig::SilentEncode());
  EXPECT_EQ(ConfigValues(), s.config);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, OptionsByName, ::testing::ValuesIn(RegisterConfigScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(chipconfig::ModelOf(info.param.chip).name);
                         });

using OptionRefusals = ProjectFixture;

// Each refused set names the reason and changes nothing.
TEST_F(OptionRefusals, NamesValuesAndLockedControls) {
  const struct {
    int32_t chip;
    std::map<std::size_t, uint8_t> file;
    std::vector<chipconfig::OptionAssignment> set;
    const char* reason;
  } cases[] = {
      {chipconfig::kChipTK7325, {}, {{"NO_SUCH", "1"}}, "is not an option"},
      {chipconfig::kChipTK7325, {}, {{"PRE_CHIP", "3"}}, "is not an option"},
      {chipconfig::kChipTK7325, {}, {{"LVR_SEL", "1"}}, "not a value of LVR_SEL"},  // 2.8V is hidden here
      {chipconfig::kChipTK7325, {}, {{"WDT_EN", "2"}}, "not a value of WDT_EN"},
      {chipconfig::kChipTK7325, {}, {{"WDT_EN", "01x"}}, "not a value of WDT_EN"},
      {chipconfig::kChipTK7320, {}, {{"LOCK_END_SEC", "256"}}, "not a value of LOCK_END_SEC"},
      {chipconfig::kChipTK7325, {}, {{"LVD_EN", "1"}}, "locked"},
      {chipconfig::kChipTK7325, {}, {{"LVW_SEL", "2"}}, "only with LVW_EN=1"},
      {chipconfig::kChipTK7325, {{6, 1}}, {{"LVW_EN", "0"}, {"LVW_SEL", "2"}}, "only with LVW_EN=1"},
      {chipconfig::kChipTK7325, {{5, 1}}, {{"LVR_SEL", "2"}}, "only with LVD_EN=0"},
      {chipconfig::kChipTK7320, {}, {{"LOCK_END_SEC", "4"}}, "only with LOCK_ENABLE=1 and LOCK_BYTE=1"},
      {chipconfig::kChipTK7320, {}, {{"LOCK_START_SEC", "4"}}, "is not an option"},  // only TKC7300 edits it
      {chipconfig::kChipTKC7300, {}, {{"XT_CUR_CFG", "1"}}, "only with FCK_MODE=1"},
      {chipconfig::kChipTK7326, {}, {{"VBB_EN", "0"}}, "is not an option"},  // the TK7326 hides its Vbb group
      {chipconfig::kChipTK7325, {}, {{"WDT_EN", "1"}, {"wdt_en", "1"}}, "given twice"},
      // The dialog offers the box, but the class clears the byte at every load.
      {chipconfig::kChipTK7326, {{15, 1}}, {{"WDT_RST_EN", "1"}}, "fixed at 0"},
  };
  for (const auto& c : cases) {
    chipconfig::SetChipType(c.chip);
    WriteOptions(Bytes(c.file));
    ASSERT_TRUE(SetConfig(ProjectFile().c_str()));
    chipconfig::ProjectOptions options;
    ASSERT_TRUE(chipconfig::OpenProjectOptions(c.chip, &options));
    const chipconfig::OptionModel before = options.model;
    std::string error;
    EXPECT_FALSE(chipconfig::ApplyAssignments(MemberOfChip(c.chip), options.model, c.set, &error))
        << c.set.front().name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    for (std::size_t n = 0; n < kChipOptionsSize; ++n) EXPECT_EQ(options.model.Byte(n), before.Byte(n)) << error;
  }
}

// Setting the value an option holds is no change: also a locked one.
TEST_F(OptionRefusals, TheValueAnOptionHoldsIsAlwaysAccepted) {
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  WriteOptions(Bytes({{5, 1}, {7, 2}}));
  ASSERT_TRUE(SetConfig(ProjectFile().c_str()));
  chipconfig::ProjectOptions options;
  ASSERT_TRUE(chipconfig::OpenProjectOptions(chipconfig::kChipTK7325, &options));
  std::string error;
  EXPECT_TRUE(chipconfig::ApplyAssignments(MemberOfChip(chipconfig::kChipTK7325), options.model,
                                           {{"LVD_EN", "1"}, {"LVR_SEL", "0x2"}}, &error))
      << error;
}

}  // namespace
}  // namespace morvid::test
