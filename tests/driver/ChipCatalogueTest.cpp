#include <gtest/gtest.h>

#include "chipconfig/ChipCatalogue.h"

namespace chipconfig {
namespace {

class ChipCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetChipType(0);
    SetMtp16kFlag(false);
    SetVerifyPramFlag(false);
  }
};

TEST_F(ChipCatalogueTest, SelectChipSkipsTwoCharactersAndMatchesWholeNames) {
  struct Case {
    const char* primary;
    const char* secondary;
    int result;
    int32_t chip;
  } cases[] = {
      {"xytk7325", "", 1, kChipTK7325},  {"TK7325", "", 1, kChipUnknown},   {"", "abTK2410", 1, kChipTK2410},
      {"abTK73250", "", 1, kChipUnknown}, {"abTKC7300", "", 1, kChipTKC7300}, {"a", "", 1, kChipUnknown},
      {"--tk7371", "abTK2410", 1, kChipTK7371},
  };
  for (const Case& c : cases) {
    SetChipType(kChipTK9130);
    EXPECT_EQ(SelectChip(c.primary, c.secondary), c.result) << c.primary;
    EXPECT_EQ(ChipType(), c.chip) << c.primary << "/" << c.secondary;
  }
  SetChipType(kChipTK7321);
  EXPECT_EQ(SelectChip("", ""), 0);
  EXPECT_EQ(SelectChip(nullptr, "abTK2410"), 0);
  EXPECT_EQ(ChipType(), kChipTK7321);
}

TEST_F(ChipCatalogueTest, VariantFlagsFollowTheTK91Selections) {
  SetVerifyPramFlag(true);
  SelectChip("abTK9121", "");
  EXPECT_TRUE(Mtp16kFlag());
  EXPECT_FALSE(VerifyPramFlag());
  SetVerifyPramFlag(true);
  SelectChip("abTK9120", "");
  EXPECT_TRUE(VerifyPramFlag()) << "TK9120 leaves the verify flag alone";
  SelectChip("abTK9130", "");
  EXPECT_FALSE(Mtp16kFlag());
}

TEST_F(ChipCatalogueTest, DerivedValuesPerChip) {
  struct Case {
    int32_t chip;
    bool mtp16k;
    bool verifyPram;
    uint32_t sysTable;
    uint32_t configBytes;
    ImageSizeClass sizeClass;
    const char* header;
    uint8_t endSector;
  } cases[] = {
      {kChipTK7335, true, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK7335, false, true, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0x0F},
      {kChipTK2410, false, false, 0x17FB, 0x17FC, kImage6k, "TK2410_Sys", 0x2F},
      {kChipTK7325, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      {kChipTK9120, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x3F},
      {kChipTK9130, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0x7F},
      {kChipTK9131, false, true, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0x0F},
      {kChipUnknown, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysTableAddressOf(c.chip, c.mtp16k), c.sysTable) << c.chip;
    EXPECT_EQ(ConfigByteAddressOf(c.chip, c.mtp16k), c.configBytes) << c.chip;
    EXPECT_EQ(ImageSizeClassOf(c.chip, c.mtp16k), c.sizeClass) << c.chip;
    EXPECT_STREQ(HeaderBaseNameOf(c.chip, c.mtp16k), c.header);
    EXPECT_EQ(ChecksumEndSectorOf(c.chip, c.verifyPram), c.endSector) << c.chip;
  }
}

TEST_F(ChipCatalogueTest, IdentifyChipFromTheTargetsBytes) {
  auto reads = [](uint8_t value, bool ok) {
    return [value, ok](uint8_t* out) {
      *out = value;
      return ok;
    };
  };
  EXPECT_EQ(IdentifyChip(0x73, 0x00, nullptr), kChipTKC7300);
  EXPECT_EQ(IdentifyChip(0x73, 0x99, nullptr), kChipTKC7300);
  EXPECT_EQ(IdentifyChip(0x73, 0x05, nullptr), kChipTK7325);
  EXPECT_EQ(IdentifyChip(0x24, 0x02, nullptr), kChipUnknown);
  EXPECT_EQ(IdentifyChip(0x24, 0x01, nullptr), kChipTK2410);
  SetChipType(kChipTK7326);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7326);
  SetChipType(kChipTK7356);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7356);
  SetChipType(kChipTK7325);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7356);
  EXPECT_EQ(IdentifyChip(0x91, 0x02, reads(0x01, true)), kChipTK9121);
  EXPECT_EQ(IdentifyChip(0x91, 0x02, reads(0x01, false)), kChipTK9131) << "a failed read counts as bit 0 clear";
  EXPECT_EQ(IdentifyChip(0x91, 0x03, reads(0x03, true)), kChipTK9120);
  EXPECT_EQ(IdentifyChip(0x91, 0x03, reads(0x00, true)), kChipTK9130);
  EXPECT_EQ(IdentifyChip(0x55, 0x01, nullptr), kChipUnknown);
  // Every model's own identity leads back to it (TK7310 shares the TK7320's).
  for (int32_t code = 1; code < kChipCodeCount; ++code) {
    const ChipModel& model = ModelOf(code);
    SetChipType(code);
    const uint8_t reg = (code == kChipTK9121 || code == kChipTK9120) ? 1 : 0;
    const int32_t found = IdentifyChip(model.identity.family, model.identity.type, reads(reg, true));
    EXPECT_EQ(found, code == kChipTK7310 ? kChipTK7320 : code) << model.name;
  }
}

}  // namespace
}  // namespace chipconfig
