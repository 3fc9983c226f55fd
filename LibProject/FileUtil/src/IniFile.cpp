// The in-memory model of C_CLIniFile: lookups, getters and writers.
#include "fileutil/IniFile.h"

#include <cstdio>
#include <string>

#include "IniLineRules.h"
#include "UserLocaleNumber.h"
#include "fileutil/NumberText.h"

namespace {

// Removes every double quote anywhere in the text, not only at its ends: "1"2" becomes 12.
std::string WithoutQuotes(const char* text) {
  std::string result;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '"') result.push_back(*p);
  }
  return result;
}

}  // namespace

C_CLIniFile::~C_CLIniFile() = default;

const char* C_CLIniFile::GetFileName() const { return m_path.c_str(); }

void C_CLIniFile::SetFileName(const char* path) { m_path = path; }

// The path and the last error message are kept.
void C_CLIniFile::Clear() {
  m_sections.clear();
  m_sectionNames.RemoveAll();
  m_comments.clear();
}

int C_CLIniFile::FindSection(const char* name) const { return m_sectionNames.Find(name); }

// A -1 from a failed FindSection gives -1 here too, so callers can chain the two lookups without a
// check.
int C_CLIniFile::FindKey(int sectionIndex, const char* key) const {
  if (sectionIndex < 0 || static_cast<size_t>(sectionIndex) >= m_sections.size()) return -1;
  return m_sections[static_cast<size_t>(sectionIndex)].keys.Find(key);
}

bool C_CLIniFile::AddSection(const char* name) {
  if (FindSection(name) < 0) {
    m_sections.emplace_back();
    m_sectionNames.Add(name);
  }
  return true;
}

const C_CLStringArray* C_CLIniFile::GetKeys(const char* section) const {
  const int index = FindSection(section);
  return index < 0 ? nullptr : &m_sections[static_cast<size_t>(index)].keys;
}

int C_CLIniFile::GetKeyCount(const char* section) const {
  const C_CLStringArray* keys = GetKeys(section);
  return keys ? keys->GetSize() : -1;
}

// When k is not negative, s is valid, because FindKey rejects a bad section index. The result is
// either defaultValue itself or text held by the model.
const char* C_CLIniFile::GetString(const char* section, const char* key, const char* defaultValue) {
  const int s = FindSection(section);
  const int k = FindKey(s, key);
  if (k < 0) return defaultValue;
  return m_sections[static_cast<size_t>(s)].values.GetAt(k);
}

// The default takes the same text path as a stored value: it is formatted as decimal and then
// parsed back. Quotes are removed first, so a stored "42" in quotes gives 42, and "0x10" gives 16.
int C_CLIniFile::GetInt(const char* section, const char* key, int defaultValue) {
  const std::string fallback = std::to_string(defaultValue);
  return ParseNumber(WithoutQuotes(GetString(section, key, fallback.c_str())).c_str());
}

uint32_t C_CLIniFile::GetUInt(const char* section, const char* key, uint32_t defaultValue) {
  const std::string fallback = std::to_string(defaultValue);
  return ParseUnsignedNumber(WithoutQuotes(GetString(section, key, fallback.c_str())).c_str());
}

// Here the default is text, and it is converted with the user's locale exactly like a stored
// value.
double C_CLIniFile::GetDouble(const char* section, const char* key, const char* defaultValue) {
  return UserLocaleToDouble(WithoutQuotes(GetString(section, key, defaultValue)).c_str());
}

// Null arguments, or text that a saved file would not give back unchanged, leave the model
// untouched.
bool C_CLIniFile::WriteString(const char* section, const char* key, const char* value, bool create) {
  if (!section || !key || !value) return false;
  if (!fileutil::IsWritableSectionName(section) || !fileutil::IsWritableKeyLine(key, value)) return false;
  return Store(section, key, value, create);
}

// A missing section, when create is set, is made holding this key as its first entry. A missing
// key is appended at the end. An existing key is overwritten even when create is false. Keys and
// values are always added together, so their indices stay paired.
bool C_CLIniFile::Store(const char* section, const char* key, const char* value, bool create) {
  const int s = FindSection(section);
  if (s < 0) {
    if (!create) return false;
    SectionRecord record;
    record.keys.Add(key);
    record.values.Add(value);
    m_sections.push_back(std::move(record));
    m_sectionNames.Add(section);
    return true;
  }
  SectionRecord& record = m_sections[static_cast<size_t>(s)];
  const int k = record.keys.Find(key);
  if (k < 0) {
    if (!create) return false;
    record.keys.Add(key);
    record.values.Add(value);
    return true;
  }
  record.values.ElementAt(k) = value;
  return true;
}

bool C_CLIniFile::WriteInt(const char* section, const char* key, int value, bool create) {
  return WriteString(section, key, std::to_string(value).c_str(), create);
}

bool C_CLIniFile::WriteUInt(const char* section, const char* key, uint32_t value, bool create) {
  return WriteString(section, key, std::to_string(value).c_str(), create);
}

// The value is formatted in the user's locale, so GetDouble reads it back correctly in that same
// locale.
bool C_CLIniFile::WriteDouble(const char* section, const char* key, double value, bool create) {
  return WriteString(section, key, UserLocaleFormatExponent(value).c_str(), create);
}
