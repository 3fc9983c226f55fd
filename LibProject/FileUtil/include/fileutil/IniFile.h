// The INI document: section header lines "[name]", key lines "key=value" and
// comment lines starting with ";". Keeps the order of sections and keys, keeps
// comment lines in front of the key that followed them (or after the last key
// of the section when none followed), and converts values to numbers.
//
// Section and key names compare exactly and case-sensitively; the first match
// wins. Nothing reaches the disk except through Save.
//
// The writers store only what a saved file gives back unchanged: they return
// false and leave the model (and so the next saved file) as it was when
//   - the section name is empty, starts with "[" or ends with "]";
//   - the key is empty, holds "=", starts with ";", or starts or ends with a
//     blank or tab;
//   - the value starts or ends with a blank or tab;
//   - the key starts with "[" and the value ends with "]" (a header line);
//   - any of them holds CR, LF or the text end mark 0x1A.
// Everything else, "=", ";", "[" and "]" inside a value included, reads back
// as written. Load keeps whatever the file holds, even text the writers
// refuse.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/C_CLString.h"
#include "fileutil/C_CLStringArray.h"

// The nine operations other modules use, in the maker library's slot order.
class I_CLIniFile {
 public:
  virtual const char* GetFileName() const = 0;
  virtual const char* GetString(const char* section, const char* key, const char* defaultValue) = 0;
  virtual double GetDouble(const char* section, const char* key, const char* defaultValue) = 0;
  virtual int GetInt(const char* section, const char* key, int defaultValue) = 0;
  virtual uint32_t GetUInt(const char* section, const char* key, uint32_t defaultValue) = 0;
  virtual bool WriteString(const char* section, const char* key, const char* value, bool create) = 0;
  virtual bool WriteInt(const char* section, const char* key, int value, bool create) = 0;
  virtual bool WriteUInt(const char* section, const char* key, uint32_t value, bool create) = 0;
  virtual bool WriteDouble(const char* section, const char* key, double value, bool create) = 0;

 protected:
  ~I_CLIniFile() = default;
};

class C_CLIniFile : public I_CLIniFile {
 public:
  // Keys of one section; entry i of keys names entry i of values.
  struct SectionRecord {
    C_CLStringArray values;
    C_CLStringArray keys;
  };
  // Comment lines standing in front of key `keyIndex` of section
  // `sectionIndex`; a key index equal to or beyond the section's key count
  // places them after the section's last key.
  struct CommentGroup {
    uint32_t sectionIndex = 0;
    uint32_t keyIndex = 0;
    C_CLStringArray lines;
  };

  C_CLIniFile() = default;
  explicit C_CLIniFile(const char* path) : m_path(path) {}

  const char* GetFileName() const override;
  const char* GetString(const char* section, const char* key, const char* defaultValue) override;
  double GetDouble(const char* section, const char* key, const char* defaultValue) override;
  int GetInt(const char* section, const char* key, int defaultValue) override;
  uint32_t GetUInt(const char* section, const char* key, uint32_t defaultValue) override;
  bool WriteString(const char* section, const char* key, const char* value, bool create) override;
  bool WriteInt(const char* section, const char* key, int value, bool create) override;
  bool WriteUInt(const char* section, const char* key, uint32_t value, bool create) override;
  bool WriteDouble(const char* section, const char* key, double value, bool create) override;
  virtual ~C_CLIniFile();

  // Stores the path. Numbers with a fraction are converted in the user's
  // default locale per conversion; the process locale is never changed.
  void SetFileName(const char* path);
  // Removes all sections, keys and comments; the path stays.
  void Clear();
  // Adds the file's content to the model (no Clear first). False with
  // GetLastError() "File is not exist." or "Unable to open ini file.".
  bool Load();
  // Writes the whole model to a temporary file beside the path and renames it
  // over the old file, so a failed save leaves the old file intact. False with
  // GetLastError() "Access file failure.".
  bool Save();
  // Load and Save without the file: LoadText adds the lines of `text` ("\n"
  // ends a line, a NUL byte ends a line's text) to the model exactly as Load
  // adds a file holding those bytes; SaveText is the text Save writes. Load
  // and Save go through these, so the two paths cannot differ.
  void LoadText(std::string_view text);
  std::string SaveText() const;

  int FindSection(const char* name) const;
  int FindKey(int sectionIndex, const char* key) const;
  // Adds an empty section unless one of that name exists; true in both cases.
  bool AddSection(const char* name);
  // The keys of the section, or nullptr when it does not exist.
  const C_CLStringArray* GetKeys(const char* section) const;
  // Number of keys of the section, -1 when it does not exist.
  int GetKeyCount(const char* section) const;

  int GetSectionCount() const { return m_sectionNames.GetSize(); }
  // Name of section i (throws std::out_of_range for a bad index).
  const char* GetSectionName(int index) const { return m_sectionNames.GetAt(index); }
  const std::vector<CommentGroup>& GetCommentGroups() const { return m_comments; }
  const char* GetLastError() const { return m_lastError.c_str(); }

 private:
  void AddCommentLine(const char* line);
  // WriteString without the checks on the text: what Load read from a file.
  bool Store(const char* section, const char* key, const char* value, bool create);

  C_CLString m_path;
  std::vector<CommentGroup> m_comments;
  std::vector<SectionRecord> m_sections;
  C_CLStringArray m_sectionNames;
  C_CLString m_lastError;
};
