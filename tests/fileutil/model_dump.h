// One-line pictures of an INI model: "[name]key=value|key=value|" per section,
// and its comment groups "(section,key)line|line|".
#pragma once
#include <string>

#include "fileutil/IniFile.h"

// Walks sections by index and keys in stored order, writing "[name]" then "key=value|" for each
// key, so a section with no keys shows as "[name]" alone. The "?" fallback would expose a listed
// key that GetString cannot find.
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

// Lists the groups in stored order as "(section,key)" followed by each line and a '|', so two
// models compare equal only if positions, order and text all agree.
inline std::string DumpComments(const C_CLIniFile& ini) {
  std::string dump;
  for (const C_CLIniFile::CommentGroup& group : ini.GetCommentGroups()) {
    dump += "(" + std::to_string(group.sectionIndex) + "," + std::to_string(group.keyIndex) + ")";
    for (int n = 0; n < group.lines.GetSize(); ++n) dump += std::string(group.lines.GetAt(n)) + "|";
  }
  return dump;
}
