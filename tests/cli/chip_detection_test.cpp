// --chip auto's verdict on a surveyed ICE. The simulated ICE reports only
// the catalogue's identities, so the bytes no model reports are fed here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/ChipDetection.h"

namespace morvid::cli {
namespace {

// Builds an ICE in debug mode whose target identity was read, so JudgeDetection's verdict can only
// turn on the family and type bytes passed in; the serial plays no part in any check below.
IceDescription DebugIce(uint8_t family, uint8_t type) {
  IceDescription ice;
  ice.serial = "A0B1C2";
  ice.mode = IceMode::kDebug;
  ice.identified = true;
  ice.family = family;
  ice.type = type;
  return ice;
}

// Bytes no model reports are refused, also where the driver's own check
// would fall back to a catch-all (family 0x73) or to a TK91xx model.
TEST(CliChipDetection, RefusesBytesNoModelReports) {
  struct Case {
    uint8_t family, type;
  };
  const Case cases[] = {{0x73, 0x00}, {0x73, 0x99}, {0x73, 0x07}, {0x91, 0x01}, {0x91, 0x04},
                        {0x24, 0x02}, {0x55, 0x01}, {0x00, 0x00}};
  for (const Case& c : cases) {
    // The model starts non-empty so that a refusal which wrote a name through the pointer would
    // show; the refusal must still record the family it read under detected, but no chip.
    std::string model = "unchanged";
    nlohmann::json data;
    const Outcome outcome = JudgeDetection(DebugIce(c.family, c.type), &model, &data);
    EXPECT_EQ(outcome.status, ExitStatus::kFailed) << int(c.family) << "/" << int(c.type);
    EXPECT_NE(outcome.error.find("no supported chip"), std::string::npos) << outcome.error;
    EXPECT_EQ(model, "unchanged");
    EXPECT_EQ(data["detected"]["family"], c.family);
    EXPECT_FALSE(data["detected"].contains("chip"));
  }
}

// Models sharing their bytes are named as candidates, never chosen.
TEST(CliChipDetection, SharedBytesAskForTheChip) {
  struct Case {
    uint8_t family, type;
    std::vector<std::string> candidates;
  };
  // Candidates are compared as ordered lists, so JudgeDetection must name them in exactly this
  // order, e.g. family 0x73, type 0x02 gives TK7320 before TK7310.
  const Case cases[] = {{0x73, 0x02, {"TK7320", "TK7310"}},
                        {0x73, 0x06, {"TK7326", "TK7356"}},
                        {0x91, 0x02, {"TK9121", "TK9131"}},
                        {0x91, 0x03, {"TK9120", "TK9130"}}};
  for (const Case& c : cases) {
    std::string model;
    nlohmann::json data;
    const Outcome outcome = JudgeDetection(DebugIce(c.family, c.type), &model, &data);
    // A shared identity is a usage status rather than a failure, because the user can settle it:
    // each candidate must appear in the error as a ready "--chip NAME" option.
    EXPECT_EQ(outcome.status, ExitStatus::kUsage);
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(data["detected"]["candidates"].get<std::vector<std::string>>(), c.candidates);
    for (const std::string& name : c.candidates) {
      EXPECT_NE(outcome.error.find("--chip " + name), std::string::npos) << outcome.error;
    }
  }
}

// Each pair here belongs to one model alone: the verdict is ok, the name is written through the
// model pointer and recorded under detected.chip.
TEST(CliChipDetection, UniqueBytesNameTheirModel) {
  struct Case {
    uint8_t family, type;
    const char* chip;
  };
  const Case cases[] = {{0x73, 0x01, "TKC7300"}, {0x73, 0x03, "TK7321"}, {0x73, 0x04, "TK7342"},
                        {0x73, 0x05, "TK7325"},  {0x73, 0x35, "TK7335"}, {0x73, 0x71, "TK7371"},
                        {0x24, 0x01, "TK2410"}};
  for (const Case& c : cases) {
    std::string model;
    nlohmann::json data;
    EXPECT_TRUE(JudgeDetection(DebugIce(c.family, c.type), &model, &data).ok()) << c.chip;
    EXPECT_EQ(model, c.chip);
    EXPECT_EQ(data["detected"]["chip"], c.chip);
  }
}

// The same model and data are reused across both calls; the model must stay empty after both,
// since neither verdict names a chip.
TEST(CliChipDetection, BootModeAndUnreadableIdentityNameNoChip) {
  IceDescription boot;
  boot.serial = "B1";
  boot.mode = IceMode::kBoot;
  // The bytes name TK7325 in the test above, so only identified being false can explain why no
  // chip is named; the problem text must reach the error unchanged.
  IceDescription unread = DebugIce(0x73, 0x05);
  unread.identified = false;
  unread.problem = "reading the target's identity failed (result 7)";
  std::string model;
  nlohmann::json data;
  const Outcome bootOutcome = JudgeDetection(boot, &model, &data);
  EXPECT_EQ(bootOutcome.status, ExitStatus::kUsage);
  EXPECT_NE(bootOutcome.error.find("boot loader"), std::string::npos) << bootOutcome.error;
  EXPECT_EQ(data["detected"]["mode"], "boot");
  const Outcome unreadOutcome = JudgeDetection(unread, &model, &data);
  EXPECT_EQ(unreadOutcome.status, ExitStatus::kNoIce);
  EXPECT_NE(unreadOutcome.error.find("result 7"), std::string::npos) << unreadOutcome.error;
  EXPECT_TRUE(model.empty());
}

// The whole word is matched with letter case ignored: a longer word and the empty string are both
// refused.
TEST(CliChipDetection, AutoIsSpelledInAnyCase) {
  EXPECT_TRUE(IsAutoChip("auto"));
  EXPECT_TRUE(IsAutoChip("AUTO"));
  EXPECT_FALSE(IsAutoChip("autos"));
  EXPECT_FALSE(IsAutoChip(""));
}

}  // namespace
}  // namespace morvid::cli
