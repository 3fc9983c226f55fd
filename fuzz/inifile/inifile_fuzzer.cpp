// Load arbitrary bytes as an INI file, save the model and load it again: the
// second model must hold the same sections (with keys), keys and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileutil/IniFile.h"

namespace {

std::string ScratchPath(const char* name) {
  static const std::string base = "/tmp/morvid-fuzz-inifile-" + std::to_string(std::rand()) + "-";
  return base + name;
}

// Sections that hold keys, as "[name]key=value|...".
std::string Dump(C_CLIniFile& ini) {
  std::string dump;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const std::string name = ini.GetSectionName(s);
    const C_CLStringArray* keys = ini.GetKeys(name.c_str());
    if (keys->GetSize() == 0) continue;
    dump += "[" + name + "]";
    for (int k = 0; k < keys->GetSize(); ++k) {
      dump += std::string(keys->GetAt(k)) + "=" + ini.GetString(name.c_str(), keys->GetAt(k), "") + "|";
    }
  }
  return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = ScratchPath("in.ini");
  const std::string output = ScratchPath("out.ini");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  C_CLIniFile ini(input.c_str());
  if (!ini.Load()) std::abort();
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const std::string name = ini.GetSectionName(s);
    const C_CLStringArray* keys = ini.GetKeys(name.c_str());
    for (int k = 0; k < keys->GetSize(); ++k) {
      ini.GetInt(name.c_str(), keys->GetAt(k), 0);
      ini.GetUInt(name.c_str(), keys->GetAt(k), 0);
      ini.GetDouble(name.c_str(), keys->GetAt(k), "0");
    }
  }
  ini.SetFileName(output.c_str());
  if (!ini.Save()) std::abort();

  C_CLIniFile again(output.c_str());
  if (!again.Load()) std::abort();
  if (Dump(again) != Dump(ini)) std::abort();
  return 0;
}
