// The host may switch its process to the user's regional settings before it
// loads the driver. Whatever they are, the texts the driver parses and writes
// for the ICE, the project and the program file must mean the same: integer
// and hexadecimal numbers, the generated header, HEX records and chip names
// are read and written as in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "chipcatalogue/ChipTable.h"
#include "chipconfig/ConfigHeader.h"
#include "fileutil/IniFile.h"
#include "hexloader/HexRecords.h"
#include "temp_dir.h"

namespace {

// A locale whose decimal separator is a comma and whose character classes
// differ from the C locale's; the first one the system knows.
const char* SwitchToCommaLocale() {
  for (const char* name : {"German_Germany.1252", "de-DE", "de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  }
  return nullptr;
}

struct Results {
  std::string header;
  int devices = 0;
  uint32_t options = 0;
  std::string written;
  std::vector<uint8_t> image;
  int hexResult = -1;
  int32_t chip = -1;
};

Results Exercise(TempDir& dir, const std::string& tag) {
  Results r;
  r.header = chipconfig::HeaderText(0x7FFB);

  const std::string path = dir.Write(tag + ".ini", "[USBTOOL]\nDEV_NUM= 3\nOPTIONS=0x700\n");
  C_CLIniFile ini;
  ini.SetFileName(path.c_str());
  EXPECT_TRUE(ini.Load());
  r.devices = ini.GetInt("USBTOOL", "DEV_NUM", -1);
  r.options = ini.GetUInt("USBTOOL", "OPTIONS", 0);
  EXPECT_TRUE(ini.WriteInt("USBTOOL", "COUNT", -1234567, true));
  EXPECT_TRUE(ini.WriteUInt("USBTOOL", "MASK", 0xFFFFFFFFu, true));
  r.written = std::string(ini.GetString("USBTOOL", "COUNT", "")) + "/" + ini.GetString("USBTOOL", "MASK", "");

  r.image.assign(16, 0xFF);
  const std::string hex = ":0400000002000F7D6E\n:00000001FF\n";
  r.hexResult = hexloader::PlaceHexRecords(hex, r.image.data(), static_cast<uint32_t>(r.image.size()), nullptr).result;
  r.chip = chipconfig::CodeOfModelName("tk7325");
  return r;
}

TEST(UserLocale, NumbersAndGeneratedTextsStayThoseOfTheCLocale) {
  TempDir dir;
  std::setlocale(LC_ALL, "C");
  const Results plain = Exercise(dir, "plain");
  const char* name = SwitchToCommaLocale();
  if (name == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const Results local = Exercise(dir, "local");
  std::setlocale(LC_ALL, "C");

  EXPECT_EQ(local.header, plain.header) << name;
  EXPECT_EQ(plain.devices, 3);
  EXPECT_EQ(local.devices, 3) << name;
  EXPECT_EQ(local.options, 0x700u) << name;
  EXPECT_EQ(plain.written, local.written) << name;
  EXPECT_EQ(local.hexResult, plain.hexResult) << name;
  EXPECT_EQ(local.image, plain.image) << name;
  EXPECT_EQ(local.chip, chipconfig::kChipTK7325) << name;
}

}  // namespace
