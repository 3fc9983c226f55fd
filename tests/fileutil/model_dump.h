// A one-line picture of an INI model: "[name]key=value|key=value|" per section.
#pragma once
#include <string>

#include "fileutil/IniFile.h"

inline std::string DumpModel(C_CLIniFile& ini) {
  std::string dump;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const std::string name = ini.GetSectionName(s);
    dump += "[" + name + "]";
    const C_CLStringArray* keys = ini.GetKeys(name.c_str());
    for (int k = 0; k < keys->GetSize(); ++k) {
      dump += std::string(keys->GetAt(k)) + "=" + ini.GetString(name.c_str(), keys->GetAt(k), "?") + "|";
    }
  }
  return dump;
}
