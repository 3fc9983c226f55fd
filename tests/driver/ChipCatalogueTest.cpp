/*
 * Checks the chip catalogue's process-wide selection and its per-model tables. SelectChip turns a
 * device name into the global chip type and variant flags, which SetChipType, ChipType and the
 * flag accessors also write and read directly. The address, size, header and checksum functions
 * take the chip and a flag as arguments rather than reading that state. ModelOf, CodeOfModelName
 * and IdentifyChip map between codes, names and the identity bytes a target reports.
 */
#include <gtest/gtest.h>

#include "chipconfig/ChipCatalogue.h"

namespace chipconfig {
namespace {

class ChipCatalogueTest : public ::testing::Test {
 protected:
  // The chip type and both flags are global, so each test starts from code 0 with both flags
  // clear, whatever the previous test selected.
  void SetUp() override {
    SetChipType(0);
    SetMtp16kFlag(false);
    SetVerifyPramFlag(false);
  }
};

TEST_F(ChipCatalogueTest, SelectChipSkipsTwoCharactersAndMatchesWholeNames) {
  // The first two characters of a name are skipped and the rest must equal a model name in any
  // letter case. "TK7325" leaves "7325" and "abTK73250" has a trailing digit, so both select
  // kChipUnknown while still returning 1. An empty primary falls back to the secondary, and a
  // non-empty primary wins over it.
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
    // Seeding TK9130 before each call shows that an unknown name really overwrites the type.
    SetChipType(kChipTK9130);
    EXPECT_EQ(SelectChip(c.primary, c.secondary), c.result) << c.primary;
    EXPECT_EQ(ChipType(), c.chip) << c.primary << "/" << c.secondary;
  }
  // With no usable name SelectChip returns 0 and keeps the previous type. A null primary is
  // refused even though an empty one falls back to the secondary.
  SetChipType(kChipTK7321);
  EXPECT_EQ(SelectChip("", ""), 0);
  EXPECT_EQ(SelectChip(nullptr, "abTK2410"), 0);
  EXPECT_EQ(ChipType(), kChipTK7321);
}

TEST_F(ChipCatalogueTest, VariantFlagsFollowTheTK91Selections) {
  // TK9121 sets the 16 KB flag and clears a verify flag set beforehand. TK9120 leaves the verify
  // flag as it was, and TK9130 clears the 16 KB flag again.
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
  // The two addresses sit 5 and 4 bytes below the image size. A 16 KB image (0x4000) gives 0x3FFB
  // and 0x3FFC, a 32 KB one gives 0x7FFB and 0x7FFC, and the TK2410's 6 KB (0x1800) gives 0x17FB
  // and 0x17FC. The header name follows the size class.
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
      {kChipTKC7300, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK7320, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK7321, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      {kChipTK7342, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK7310, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK7335, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0x7F},
      {kChipTK9121, false, false, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x7F},
      {kChipTK9121, false, true, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x0F},
      {kChipTK9131, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0x7F},
      {kChipTK7326, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      {kChipTK7356, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      {kChipTK7371, false, false, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      // The 16 KB variant flag only matters to the TK7335; the verify flag
      // only to the TK7335, TK9121 and TK9131.
      {kChipTK7325, true, true, 0x7FFB, 0x7FFC, kImage32k, "TK7321_Sys", 0xFF},
      {kChipTK9120, true, true, 0x3FFB, 0x3FFC, kImage16k, "TK73xx_Sys", 0x3F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysTableAddressOf(c.chip, c.mtp16k), c.sysTable) << c.chip;
    EXPECT_EQ(ConfigByteAddressOf(c.chip, c.mtp16k), c.configBytes) << c.chip;
    EXPECT_EQ(ImageSizeClassOf(c.chip, c.mtp16k), c.sizeClass) << c.chip;
    EXPECT_STREQ(HeaderBaseNameOf(c.chip, c.mtp16k), c.header);
    // The end sector takes the verify flag, not the 16 KB flag. With it set, the TK7335, TK9121
    // and TK9131 all give 0x0F.
    EXPECT_EQ(ChecksumEndSectorOf(c.chip, c.verifyPram), c.endSector) << c.chip;
  }
}

TEST_F(ChipCatalogueTest, EveryCodeHasItsNameFamilyAndDialog) {
  // Codes 0 to 15 in order, where code 0 is the empty entry. TK9121/TK9131, TK9120/TK9130 and
  // TK7326/TK7356 each share one dialog id and class.
  const struct {
    int32_t code;
    const char* name;
    ChipFamily family;
    uint16_t dialogId;
    const char* dialogClass;
  } rows[] = {
      {0, "", ChipFamily::kNone, 0, nullptr},
      {1, "TKC7300", ChipFamily::kTK73xx, 5000, "Tk73xxDlg"},
      {2, "TK7320", ChipFamily::kTK73xx, 5006, "Tk7310Dlg"},
      {3, "TK7321", ChipFamily::kTK73xx, 5007, "Tk7311Dlg"},
      {4, "TK7342", ChipFamily::kTK73xx, 5010, "Tk7312Dlg"},
      {5, "TK2410", ChipFamily::kTK24xx, 5014, "Tk2410Dlg"},
      {6, "TK7310", ChipFamily::kTK73xx, 5015, "Tk7310LDlg"},
      {7, "TK7325", ChipFamily::kTK73xx, 5020, "Tk7325Dlg"},
      {8, "TK7335", ChipFamily::kTK73xx, 5021, "Tk7335Dlg"},
      {9, "TK9121", ChipFamily::kTK91xx, 5023, "Tk9111Dlg"},
      {10, "TK9131", ChipFamily::kTK91xx, 5023, "Tk9111Dlg"},
      {11, "TK9120", ChipFamily::kTK91xx, 5024, "Tk9110Dlg"},
      {12, "TK9130", ChipFamily::kTK91xx, 5024, "Tk9110Dlg"},
      {13, "TK7326", ChipFamily::kTK73xx, 5025, "Tk7326Dlg"},
      {14, "TK7356", ChipFamily::kTK73xx, 5025, "Tk7326Dlg"},
      {15, "TK7371", ChipFamily::kTK73xx, 5027, "Tk7371Dlg"},
  };
  for (const auto& row : rows) {
    const ChipModel& model = ModelOf(row.code);
    EXPECT_EQ(model.code, row.code);
    EXPECT_STREQ(model.name, row.name) << row.code;
    EXPECT_EQ(model.family, row.family) << row.code;
    EXPECT_EQ(model.dialogId, row.dialogId) << row.code;
    // Code 0's empty name is not looked up, so only rows with a dialog class check the reverse
    // mapping.
    if (row.dialogClass != nullptr) {
      EXPECT_STREQ(model.dialogClass, row.dialogClass) << row.code;
      EXPECT_EQ(CodeOfModelName(row.name), row.code);
    }
  }
  // Codes outside 0 to 15 give the empty entry. Name lookup ignores letter case but needs the
  // whole name.
  EXPECT_EQ(ModelOf(16).code, 0);
  EXPECT_EQ(ModelOf(-1).code, 0);
  EXPECT_EQ(CodeOfModelName("tk7371"), kChipTK7371);
  EXPECT_EQ(CodeOfModelName("TK737"), 0);
}

TEST_F(ChipCatalogueTest, IdentifyChipFromTheTargetsBytes) {
  // Builds a register reader that stores value and reports ok, so a test can feed both a byte and
  // a failed read.
  auto reads = [](uint8_t value, bool ok) {
    return [value, ok](uint8_t* out) {
      *out = value;
      return ok;
    };
  };
  // A 0x73 target with an unlisted type still counts as TKC7300, while the 0x24 family has no such
  // fallback. Families other than 0x91 get no reader.
  EXPECT_EQ(IdentifyChip(0x73, 0x00, nullptr), kChipTKC7300);
  EXPECT_EQ(IdentifyChip(0x73, 0x99, nullptr), kChipTKC7300);
  EXPECT_EQ(IdentifyChip(0x73, 0x05, nullptr), kChipTK7325);
  EXPECT_EQ(IdentifyChip(0x24, 0x02, nullptr), kChipUnknown);
  EXPECT_EQ(IdentifyChip(0x24, 0x01, nullptr), kChipTK2410);
  // Type 0x06 is shared by TK7326 and TK7356. The current selection decides when it is one of the
  // two; otherwise TK7356 is reported.
  SetChipType(kChipTK7326);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7326);
  SetChipType(kChipTK7356);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7356);
  SetChipType(kChipTK7325);
  EXPECT_EQ(IdentifyChip(0x73, 0x06, nullptr), kChipTK7356);
  // For the 0x91 family, bit 0 of the read byte splits type 0x02 into TK9121 (set) and TK9131
  // (clear), and type 0x03 into TK9120 and TK9130. The value 0x03 has bit 0 set.
  EXPECT_EQ(IdentifyChip(0x91, 0x02, reads(0x01, true)), kChipTK9121);
  EXPECT_EQ(IdentifyChip(0x91, 0x02, reads(0x01, false)), kChipTK9131) << "a failed read counts as bit 0 clear";
  EXPECT_EQ(IdentifyChip(0x91, 0x03, reads(0x03, true)), kChipTK9120);
  EXPECT_EQ(IdentifyChip(0x91, 0x03, reads(0x00, true)), kChipTK9130);
  EXPECT_EQ(IdentifyChip(0x55, 0x01, nullptr), kChipUnknown);
  // The identity bytes a target of each model reports (TK7310 reports the
  // TK7320's) and register 0x4004's bit 0 where the family needs it.
  const struct {
    int32_t code;
    uint8_t family;
    uint8_t type;
    uint8_t register4004;
    int32_t found;
  } identities[] = {
      {kChipTKC7300, 0x73, 0x00, 0, kChipTKC7300}, {kChipTK7320, 0x73, 0x02, 0, kChipTK7320},
      {kChipTK7321, 0x73, 0x03, 0, kChipTK7321},   {kChipTK7342, 0x73, 0x04, 0, kChipTK7342},
      {kChipTK2410, 0x24, 0x01, 0, kChipTK2410},   {kChipTK7310, 0x73, 0x02, 0, kChipTK7320},
      {kChipTK7325, 0x73, 0x05, 0, kChipTK7325},   {kChipTK7335, 0x73, 0x35, 0, kChipTK7335},
      {kChipTK9121, 0x91, 0x02, 1, kChipTK9121},   {kChipTK9131, 0x91, 0x02, 0, kChipTK9131},
      {kChipTK9120, 0x91, 0x03, 1, kChipTK9120},   {kChipTK9130, 0x91, 0x03, 0, kChipTK9130},
      {kChipTK7326, 0x73, 0x06, 0, kChipTK7326},   {kChipTK7356, 0x73, 0x06, 0, kChipTK7356},
      {kChipTK7371, 0x73, 0x71, 0, kChipTK7371},
  };
  for (const auto& c : identities) {
    // Selecting each model first lets the shared 0x73/0x06 identity resolve to the row's own
    // model.
    SetChipType(c.code);
    EXPECT_EQ(IdentifyChip(c.family, c.type, reads(c.register4004, true)), c.found) << ModelOf(c.code).name;
  }
}

}  // namespace
}  // namespace chipconfig
