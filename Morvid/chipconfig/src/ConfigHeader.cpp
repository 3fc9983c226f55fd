/*
 * Writes a small C51 header that places SysTable at the address chosen by the current chip and 16K
 * flag. WriteConfigHeader derives an include folder from the executable path, creates it, and
 * writes the header there under the chip's base name, only when no file of that name exists yet.
 */
#include "chipconfig/ConfigHeader.h"

#include <cstdio>

#include "chipconfig/ChipCatalogue.h"
#include "fileutil/PathUtil.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace chipconfig {
namespace {

constexpr const char kLineEnd[] = "\r\n";
constexpr const char kIncludeTail[] = "\\C51\\INC\\TKC7300\\";
constexpr const char kHeaderExtension[] = ".h";
constexpr std::size_t kDriveLength = 2;  // "X:"

uint32_t SelectedSysTableAddress() { return SysTableAddressOf(ChipType(), Mtp16kFlag()); }

}  // namespace

std::string HeaderText(uint32_t sysTableAddress) {
  char tableLine[64];
  // With address 0x3ff0 the table line reads " unsigned char code SysTable[5] _at_ 0x3ff0;"; the
  // empty entries become blank lines, and every line, the last included, ends in CRLF.
  std::snprintf(tableLine, sizeof tableLine, " unsigned char code SysTable[5] _at_ 0x%x;",
                static_cast<unsigned>(sysTableAddress));
  const char* lines[] = {"#ifndef __KV_MCU_CONFIG_H_", "#define __KV_MCU_CONFIG_H_", "", "", tableLine, "",
                         "#endif  //endif __KV_MCU_CONFIG_H_"};
  std::string text;
  for (const char* line : lines) text.append(line).append(kLineEnd);
  return text;
}

std::string HeaderIncludeFolder(const std::string& executablePath) {
  std::string drive;
  std::string rest = executablePath;
  // A leading drive such as "C:" is held aside so the separator search works on the path part
  // only; for "C:\a\b\app.exe" the folder is "\a\b\" before the two CutAtLastSeparator calls, and
  // the drive is put back in front.
  if (rest.size() >= kDriveLength && rest[1] == ':') {
    drive = rest.substr(0, kDriveLength);
    rest = rest.substr(kDriveLength);
  }
  const std::size_t lastSeparator = rest.find_last_of("\\/");
  std::string folder = lastSeparator == std::string::npos ? std::string() : rest.substr(0, lastSeparator + 1);
  folder = CutAtLastSeparator(CutAtLastSeparator(folder));
  return drive + folder + kIncludeTail;
}

int WriteHeaderFile(const char* path) {
  if (path == nullptr) return 0;
  const std::string text = HeaderText(SelectedSysTableAddress());
  if (std::FILE* file = morvid::platform::OpenFile(path, "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  return 1;
}

int WriteConfigHeaderBeside(const std::string& executablePath) {
  const std::string folder = HeaderIncludeFolder(executablePath);
  morvid::platform::MakeDirectory(folder.c_str());
  const std::string path = folder + HeaderBaseNameOf(ChipType(), Mtp16kFlag()) + kHeaderExtension;
  // An existing header is never overwritten.
  if (!morvid::platform::FileExists(path.c_str())) WriteHeaderFile(path.c_str());
  return 1;
}

int WriteConfigHeader() { return WriteConfigHeaderBeside(morvid::platform::ExecutablePath()); }

}  // namespace chipconfig
