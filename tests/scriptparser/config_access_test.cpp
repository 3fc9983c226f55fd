// The locked configuration functions over the shared configuration object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"
#include "temp_dir.h"

namespace {

// Drives the configuration functions both through a ConfigAccess instance and through the free
// functions, which work on one shared configuration object, so each test first loads its own
// document with SetConfig. SetConfig only changes which document is read. LoadDeviceSettings is
// the step that takes the chip-type list and the device identity out of that document, and the
// list then survives later SetConfig calls. Chip options are read from and written back to the
// current document, kFixtures is the folder named by the MORVID_SCRIPT_FIXTURES build definition,
// and the app directory comes from the running executable's path.
const std::string kFixtures = MORVID_SCRIPT_FIXTURES;

TEST(ConfigAccess, MissingFileGivesDefaults) {
  TempDir dir;
  ASSERT_TRUE(SetConfig(dir.Write("a.ini", "[USBTOOL]\nDEV_NUM=3\n").c_str()));
  EXPECT_EQ(GetDevNum(), 3);
  // A failed load still replaces what was read before: DEV_NUM falls back from 3 to its default 0
  // rather than keeping the previous file's value.
  EXPECT_FALSE(SetConfig(dir.Path("missing.ini").c_str()));
  EXPECT_EQ(GetDevNum(), 0);
  // A null path is also answered with false.
  EXPECT_FALSE(SetConfig(nullptr));
}

// The chip-type list is what LoadDeviceSettings took from a "ChipType"
// section; loading another document does not change it.
TEST(ConfigAccess, ChipTypeListIsTakenByLoadDeviceSettings) {
  TempDir dir;
  ConfigAccess config;
  ASSERT_TRUE(config.SetConfig(dir.Write("t.ini", "[ChipType]\n0x10=TK73XX\n32=TK7321\n").c_str()));
  // With no list taken yet, every index answers 0, whether in range or not. After loading, index 5
  // answers 5 instead.
  for (int index : {-1, 0, 1, 5}) EXPECT_EQ(config.GetChipTypeAt(index), 0) << "no list taken yet, index " << index;

  ASSERT_TRUE(config.LoadDeviceSettings());
  // Keys are read as numbers in either base, so 0x10 gives 16 and 32 gives 32. An index past the
  // end of the list, or a negative one, comes back unchanged as its own value.
  struct { int index, code; } cases[] = {{0, 16}, {1, 32}, {2, 2}, {5, 5}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(config.GetChipTypeAt(c.index), c.code) << c.index;

  // SetConfig alone does not touch the list taken from t.ini.
  ASSERT_TRUE(config.SetConfig(dir.Write("n.ini", "[Other]\na=1\n").c_str()));
  for (const auto& c : cases) EXPECT_EQ(config.GetChipTypeAt(c.index), c.code) << "after SetConfig, " << c.index;
  // LoadDeviceSettings on a document without a ChipType section keeps the earlier list as well.
  ASSERT_TRUE(config.LoadDeviceSettings());
  for (const auto& c : cases) EXPECT_EQ(config.GetChipTypeAt(c.index), c.code) << "no section, " << c.index;

  // A new ChipType section replaces the whole list rather than merging with it. It has one entry,
  // so index 1 is already past the end and answers 1.
  ASSERT_TRUE(config.SetConfig(dir.Write("u.ini", "[ChipType]\n7=TK7325\n").c_str()));
  ASSERT_TRUE(config.LoadDeviceSettings());
  EXPECT_EQ(config.GetChipTypeAt(0), 7);
  EXPECT_EQ(config.GetChipTypeAt(1), 1);

  // An empty ChipType section is not the same as no section: it is taken, giving an empty list.
  // Index 3 then answers 3, not the 0 given before any list was taken.
  ASSERT_TRUE(config.SetConfig(dir.Write("e.ini", "[ChipType]\n[USBTOOL]\nDEV_NUM=1\n").c_str()));
  ASSERT_TRUE(config.LoadDeviceSettings());
  EXPECT_EQ(config.GetChipTypeAt(0), 0) << "an empty section empties the list";
  EXPECT_EQ(config.GetChipTypeAt(3), 3);
}

// The download order: tool configuration and device settings first, then the
// project file; the ICE link asks for chip codes after that.
TEST(ConfigAccess, ChipTypeAtAnswersFromToolConfigurationAfterProjectFileLoad) {
  TempDir dir;
  // The free functions act on the shared object, and here the tool configuration carries the
  // ChipType list.
  ASSERT_TRUE(SetConfig(dir.Write("zuvo.ini", "[USBTOOL]\nDEV_NUM=1\n[ChipType]\n0x73=TK73XX\n0x24=TK2410\n").c_str()));
  ASSERT_TRUE(LoadDeviceSettings());
  EXPECT_EQ(GetDeviceIdentity().vendor, "DEVERUR");
  // Loading the project file without a following LoadDeviceSettings leaves the list from zuvo.ini
  // in effect for GetChipTypeAt.
  ASSERT_TRUE(SetConfig(dir.Write("Kv73ProjCfg.ini", "[KV73xxUIOpt]\nLOCK_ENABLE=1\n").c_str()));
  EXPECT_EQ(GetChipTypeAt(0), 0x73);
  EXPECT_EQ(GetChipTypeAt(1), 0x24);
  EXPECT_EQ(GetChipTypeAt(2), 2);
}

TEST(ConfigAccess, DeviceIdentity) {
  TempDir dir;
  // TableType is read as hexadecimal, and a VID with no value gets the same default vendor as a
  // document with no VID key.
  ASSERT_TRUE(SetConfig(dir.Write("t.ini", "[USBTOOL]\nDiskType=2\nTableType=0x3\nVID=\nPID=MY_DISK\n").c_str()));
  ASSERT_TRUE(LoadDeviceSettings());
  DeviceIdentity id = GetDeviceIdentity();
  EXPECT_EQ(id.diskType, 2);
  EXPECT_EQ(id.tableType, 3);
  EXPECT_EQ(id.vendor, "DEVERUR");
  EXPECT_EQ(id.product, "MY_DISK");

  // Settings absent from the new document go back to their defaults rather than keeping t.ini's
  // values. PID returns to its default name and DiskType goes from 2 to 0.
  ASSERT_TRUE(SetConfig(dir.Write("e.ini", "[USBTOOL]\nVID=ACME\n").c_str()));
  ASSERT_TRUE(LoadDeviceSettings());
  id = GetDeviceIdentity();
  EXPECT_EQ(id.vendor, "ACME");
  EXPECT_EQ(id.product, "USB-MSDC_DISK_A");
  EXPECT_EQ(id.diskType, 0);
}

TEST(ConfigAccess, ReadChipOptionsFromProjectFile) {
  ChipOptions options{};
  // The fixture covers the value forms noted below: a missing key, a number too large for a byte,
  // a quoted value and a hexadecimal one.
  ASSERT_TRUE(SetConfig((kFixtures + "/Kv73ProjCfg.ini").c_str()));
  ASSERT_EQ(ReadChipOptions(&options), 1);
  ChipOptions expected{};
  expected.bytes[kOptLockEnable] = 1;
  expected.bytes[kOptLockFull] = 1;  // missing key: its default
  expected.bytes[kOptLvdEn] = 44;    // 300, low 8 bits
  expected.bytes[kOptLvwEn] = 1;     // quoted
  expected.bytes[kOptLvrSel] = 2;    // hexadecimal
  expected.bytes[kOptWdtEn] = 1;
  expected.bytes[kOptPreChip] = 13;
  for (size_t i = 0; i < kChipOptionsSize; ++i) EXPECT_EQ(options.bytes[i], expected.bytes[i]) << "byte " << i;
  // ReadChipOptions returns 1 on success, as asserted above, and 0 for a null buffer.
  EXPECT_EQ(ReadChipOptions(nullptr), 0);
}

TEST(ConfigAccess, WriteChipOptionsAppendsSectionInKeyOrder) {
  TempDir dir;
  const std::string path = dir.Write("Kv73ProjCfg.ini", "; copied template\n[USBTOOL]\nDEV_NUM=1\n");
  ASSERT_TRUE(SetConfig(path.c_str()));
  ChipOptions options{};
  // A document with no option section still reads successfully, with every byte 0 except
  // LOCK_FULL, whose default is 1.
  ASSERT_EQ(ReadChipOptions(&options), 1);
  for (size_t i = 0; i < kChipOptionsSize; ++i) EXPECT_EQ(options.bytes[i], i == kOptLockFull ? 1 : 0) << i;

  // Each byte is set to 100 plus its index, so the written text shows which index each key came
  // from.
  for (size_t i = 0; i < kChipOptionsSize; ++i) options.bytes[i] = static_cast<uint8_t>(100 + i);
  options.bytes[kOptPreChip] = 255;
  ASSERT_EQ(WriteChipOptions(&options), 1);
  // The key order is not the byte order: LOCK_BYTE=102 comes before LOCK_FULL=101, and VBB_EN=118
  // comes before WDT_EN=115. The leading comment ends up under the first section header, and the
  // new section is appended after a blank line.
  EXPECT_EQ(ReadText(path),
            "[USBTOOL]\n; copied template\nDEV_NUM=1\n\n[KV73xxUIOpt]\n"
            "LOCK_ENABLE=100\nLOCK_BYTE=102\nLOCK_FULL=101\nLOCK_START_SEC=103\nLOCK_END_SEC=104\n"
            "LVD_EN=105\nLVW_EN=106\nLVR_SEL=107\nLVW_SEL=108\nFCK_MODE=109\nEC_MODE=110\n"
            "XT_GF_CFG=111\nXT_CUR_CFG=112\nSPEED2=113\nMCD_EN=114\nVBB_EN=118\nWDT_EN=115\n"
            "WDT_RST_EN=117\nWDT_BT_EN=116\nPRE_CHIP=255\n\n");

  // Reloading the written file gives back every byte, so the chosen key order round-trips.
  ASSERT_TRUE(SetConfig(path.c_str()));
  ChipOptions back{};
  ASSERT_EQ(ReadChipOptions(&back), 1);
  for (size_t i = 0; i < kChipOptionsSize; ++i) EXPECT_EQ(back.bytes[i], options.bytes[i]) << i;
  EXPECT_EQ(WriteChipOptions(nullptr), 0);
}

TEST(ConfigAccess, WriteChipOptionsReportsFailedSave) {
  TempDir dir;
  std::filesystem::create_directory(dir.Root() / "project");
  const std::string path = dir.Write("project/Kv73ProjCfg.ini", "[USBTOOL]\nDEV_NUM=1\n");
  ASSERT_TRUE(SetConfig(path.c_str()));
  // Removing the folder after SetConfig makes the save fail. WriteChipOptions then reports 0 and
  // does not recreate the folder.
  std::filesystem::remove_all(dir.Root() / "project");
  ChipOptions options{};
  EXPECT_EQ(WriteChipOptions(&options), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Root() / "project"));
}

TEST(ConfigAccess, AppDirectoryIsTheExecutablesFolder) {
  C_CLString directory;
  // GetAppDirectory fills the string passed in and returns that same object.
  EXPECT_EQ(&GetAppDirectory(directory), &directory);
  const std::string exe = morvid::platform::ExecutablePath();
  ASSERT_FALSE(directory.IsEmpty());
  // Together these checks require the directory to be the executable's path cut just before its
  // last separator of either kind, naming an existing folder.
  EXPECT_EQ(exe.compare(0, directory.str().size(), directory.str()), 0);
  EXPECT_TRUE(exe[directory.str().size()] == '\\' || exe[directory.str().size()] == '/');
  EXPECT_EQ(exe.find_first_of("\\/", directory.str().size() + 1), std::string::npos);
  EXPECT_TRUE(IsDirectory(directory.c_str()));
}

}  // namespace
