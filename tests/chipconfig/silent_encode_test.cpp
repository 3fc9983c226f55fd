// The download's encoding: options from the loaded project file, the selected
// chip's class and variant flags, the process-wide configuration words.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "chipconfig/ConfigWords.h"
#include "scriptparser/ConfigAccess.h"
#include "temp_dir.h"

namespace chipconfig {
namespace {

using Bytes4 = std::array<uint16_t, 4>;

// Returns only the four values of the current process-wide block, without its count or addresses.
Bytes4 CurrentValues() {
  const ConfigWordBlock block = CurrentConfigWords();
  return {block.values[0], block.values[1], block.values[2], block.values[3]};
}

// Chip type, the two variant flags and the configuration words are process-wide. SetUp resets them
// so no test sees another test's values.
class SilentEncodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetChipType(kChipUnknown);
    SetMtp16kFlag(false);
    SetVerifyPramFlag(false);
    SetConfigWords(ConfigWordBlock{});
  }

  // Loads a project file holding `options` as the section's lines.
  std::string LoadProject(const std::string& options) {
    // Writes the project file with a [USBTOOL] section followed by the [KV73xxUIOpt] section, then
    // loads it through SetConfig.
    const std::string path =
        m_dir.Write("Kv73ProjCfg.ini", "[USBTOOL]\nDEV_NUM=1\n\n[KV73xxUIOpt]\n" + options);
    EXPECT_TRUE(SetConfig(path.c_str()));
    return path;
  }

  TempDir m_dir;
};

// For TK7325, byte 1 is 0xA1: 0x80 from LVR_SEL 2, 0x20 from FCK_MODE 1, and 0x01, which is all
// that LVW_SEL 5 keeps. The lock byte 0x81 comes from sector 0 raised to 1.
TEST_F(SilentEncodeTest, EncodesTheLoadedOptionsIntoTheConfigurationWords) {
  const std::string path = LoadProject(
      "LOCK_ENABLE=1\nLOCK_BYTE=1\nLOCK_END_SEC=0\nLVR_SEL=2\nLVW_SEL=5\nFCK_MODE=1\nLVD_EN=1\nVBB_EN=1\nXT_CUR_CFG=3\n");
  // Read before the encode so the test can check that the project file is left byte for byte as it
  // was.
  const std::string before = ReadText(path);
  SetChipType(kChipTK7325);
  ASSERT_TRUE(SilentEncode());

  const ConfigWordBlock block = CurrentConfigWords();
  EXPECT_EQ(block.count, 4);
  const uint16_t addresses[] = {0x401C, 0x401D, 0x401E, 0x401F};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(block.addresses[i], addresses[i]) << i;
  // LVW_SEL 5 keeps to its two bits; the sector 0 encodes as 1.
  EXPECT_EQ(CurrentValues(), (Bytes4{0x00, 0xA1, 0x96, 0x81}));
  EXPECT_EQ(ReadText(path), before) << "the record is not written back";
}

TEST_F(SilentEncodeTest, ProjectFileWithoutOptionsEncodesDefaults) {
  // The project file has no options section. The words preset just before must be overwritten with
  // zeros and the standard addresses.
  ASSERT_TRUE(SetConfig(m_dir.Write("Kv73ProjCfg.ini", "[USBTOOL]\nDEV_NUM=1\n").c_str()));
  SetConfigWords(ConfigWordBlock{4, {1, 2, 3, 4}, {5, 6, 7, 8}});
  SetChipType(kChipTK7325);
  ASSERT_TRUE(SilentEncode());
  EXPECT_EQ(CurrentValues(), (Bytes4{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(CurrentConfigWords().addresses[3], 0x401F);
}

// With no chip selected, SilentEncode fails and leaves the words and both flags unchanged, even
// though the options would set them.
TEST_F(SilentEncodeTest, NoChipLeavesTheWordsAndFlags) {
  LoadProject("LOCK_ENABLE=1\nWDT_BT_EN=1\nWDT_RST_EN=1\n");
  const ConfigWordBlock previous{4, {0x401C, 0x401D, 0x401E, 0x401F}, {0x12, 0x34, 0x56, 0x78}};
  SetConfigWords(previous);
  EXPECT_FALSE(SilentEncode());
  const ConfigWordBlock after = CurrentConfigWords();
  EXPECT_EQ(after.count, previous.count);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(after.addresses[i], previous.addresses[i]);
    EXPECT_EQ(after.values[i], previous.values[i]);
  }
  EXPECT_FALSE(Mtp16kFlag());
  EXPECT_FALSE(VerifyPramFlag());
}

// TK7335 sets Mtp16kFlag from WDT_BT_EN and VerifyPramFlag from a non-zero WDT_RST_EN, and it
// clears both presets when the options are empty. TK9121 and TK9131 set only VerifyPramFlag.
// TK9120 and TK7325 change neither flag.
TEST_F(SilentEncodeTest, VariantFlagsFollowTheOptionsOfTheirChips) {
  struct Case {
    int32_t chip;
    const char* options;
    bool presetFlags;
    bool mtp16k, verifyPram;
  } cases[] = {
      {kChipTK7335, "WDT_BT_EN=1\nWDT_RST_EN=0\n", false, true, false},
      {kChipTK7335, "WDT_BT_EN=0\nWDT_RST_EN=2\n", true, false, true},
      {kChipTK7335, "", true, false, false},
      {kChipTK9121, "WDT_BT_EN=1\nWDT_RST_EN=1\n", false, false, true},  // Mtp16kFlag stays
      {kChipTK9131, "WDT_BT_EN=0\nWDT_RST_EN=0\n", true, true, false},
      {kChipTK9120, "WDT_BT_EN=0\nWDT_RST_EN=0\n", true, true, true},    // untouched
      {kChipTK7325, "WDT_BT_EN=1\nWDT_RST_EN=1\n", false, false, false},  // untouched
  };
  for (const Case& c : cases) {
    LoadProject(c.options);
    SetChipType(c.chip);
    SetMtp16kFlag(c.presetFlags);
    SetVerifyPramFlag(c.presetFlags);
    ASSERT_TRUE(SilentEncode()) << c.chip;
    EXPECT_EQ(Mtp16kFlag(), c.mtp16k) << "chip " << c.chip << ": " << c.options;
    EXPECT_EQ(VerifyPramFlag(), c.verifyPram) << "chip " << c.chip << ": " << c.options;
  }
  // The TK7335 takes the 16 KB memory class from the stored option.
  LoadProject("WDT_BT_EN=1\n");
  // With WDT_BT_EN set on TK7335, the configuration byte address after the encode is 0x3FFC.
  SetChipType(kChipTK7335);
  ASSERT_TRUE(SilentEncode());
  EXPECT_EQ(CurrentConfigByteAddress(), 0x3FFCu);
}

// Record bytes 1 and 2 both 1 open the TK2410 and TK7342 dialogs with full
// protection; the download encodes the same.
TEST_F(SilentEncodeTest, FullFlagWithPartialProtectionEncodesFullForTk2410AndTk7342) {
  // Only TK2410 and TK7342 turn LOCK_FULL=1 into full protection (0xFF). Everywhere else the lock
  // byte stays partial: 0x8A, which is 0x80 plus sector 10.
  struct Case {
    int32_t chip;
    const char* lockFull;
    uint16_t lockByte;
  } cases[] = {
      {kChipTK2410, "1", 0xFF}, {kChipTK7342, "1", 0xFF}, {kChipTK2410, "0", 0x8A},
      {kChipTK7342, "0", 0x8A}, {kChipTK7325, "1", 0x8A}, {kChipTK7310, "1", 0x8A},
  };
  for (const Case& c : cases) {
    LoadProject(std::string("LOCK_ENABLE=1\nLOCK_BYTE=1\nLOCK_END_SEC=10\nLOCK_FULL=") + c.lockFull + "\n");
    SetChipType(c.chip);
    ASSERT_TRUE(SilentEncode());
    EXPECT_EQ(CurrentConfigWords().values[3], c.lockByte) << "chip " << c.chip << " LOCK_FULL=" << c.lockFull;
  }
}

// No LVD_EN is set, so byte 2 holds only VBB_EN (0x10) and FCK_MODE (0x01). TK7326 forces VBB_EN.
// TK7356 keeps both options only with PRE_CHIP 14. TK7371 keeps FCK_MODE only with PRE_CHIP 15 and
// forces VBB_EN to 0.
TEST_F(SilentEncodeTest, SharedClassesEncodeForTheSelectedChip) {
  struct Case {
    int32_t chip;
    const char* preChip;
    uint16_t cfgByte2;
  } cases[] = {
      {kChipTK7326, "0", 0x10}, {kChipTK7356, "0", 0x00}, {kChipTK7356, "14", 0x11},
      {kChipTK7371, "15", 0x01}, {kChipTK7371, "13", 0x00},
  };
  for (const Case& c : cases) {
    LoadProject(std::string("VBB_EN=1\nFCK_MODE=1\nPRE_CHIP=") + c.preChip + "\n");
    SetChipType(c.chip);
    ASSERT_TRUE(SilentEncode());
    EXPECT_EQ(CurrentConfigWords().values[2], c.cfgByte2) << "chip " << c.chip << " PRE_CHIP=" << c.preChip;
  }
}

}  // namespace
}  // namespace chipconfig
