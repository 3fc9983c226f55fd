// A project folder for the target settings: its configuration file written
// with chosen options, read back after a dialog, and its chip selected.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "OptionBlock.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigWords.h"
#include "chipconfig/RegisterConfigDialog.h"
#include "scriptparser/ConfigAccess.h"
#include "temp_dir.h"

namespace morvid::test {

using OptionBytes = std::array<uint8_t, kChipOptionsSize>;

// A file's bytes exactly as they are.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline constexpr const char* kOptionKeys[kChipOptionsSize] = {
    "LOCK_ENABLE", "LOCK_FULL", "LOCK_BYTE", "LOCK_START_SEC", "LOCK_END_SEC", "LVD_EN",     "LVW_EN",
    "LVR_SEL",     "LVW_SEL",   "FCK_MODE",  "EC_MODE",        "XT_GF_CFG",    "XT_CUR_CFG", "SPEED2",
    "MCD_EN",      "WDT_EN",    "WDT_BT_EN", "WDT_RST_EN",     "VBB_EN",       "PRE_CHIP"};

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    chipconfig::SetMtp16kFlag(false);
    chipconfig::SetVerifyPramFlag(false);
    chipconfig::RegisterConfigDialog::ResetControlKeys();
    Options().ParseOptionString("", "");
    chipconfig::SetConfigWords(kUntouchedWords);
  }

  // The path the host hands over: a file inside the project folder.
  std::string ProjectPath() const { return dir.Path("Counter.uvproj"); }
  std::string ProjectFile() const { return dir.Path("Kv73ProjCfg.ini"); }
  // A path below the folder in the system's own separators, as a host gives it.
  std::string HostPath(const std::string& relative) const {
    return (dir.Root() / std::filesystem::path(relative)).make_preferred().string();
  }

  void WriteOptions(const OptionBytes& bytes) const {
    std::ofstream out(ProjectFile(), std::ios::binary);
    out << "[USBTOOL]\nDEV_NUM=1\n[KV73xxUIOpt]\n";
    for (std::size_t n = 0; n < kChipOptionsSize; ++n) out << kOptionKeys[n] << "=" << int(bytes[n]) << "\n";
  }
  OptionBytes ReadOptions() const {
    EXPECT_TRUE(SetConfig(ProjectFile().c_str()));
    ChipOptions record{};
    ReadChipOptions(&record);
    OptionBytes bytes{};
    for (std::size_t n = 0; n < kChipOptionsSize; ++n) bytes[n] = record.bytes[n];
    return bytes;
  }
  static std::array<uint16_t, 4> ConfigValues() {
    const chipconfig::ConfigWordBlock block = chipconfig::CurrentConfigWords();
    return {block.values[0], block.values[1], block.values[2], block.values[3]};
  }

  static constexpr chipconfig::ConfigWordBlock kUntouchedWords{4, {1, 2, 3, 4}, {0xAA, 0xBB, 0xCC, 0xDD}};

  TempDir dir;
};

}  // namespace morvid::test
