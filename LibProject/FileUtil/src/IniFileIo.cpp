// Reading and writing the text form of C_CLIniFile.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "fileutil/IniFile.h"
#include "morvid/platform/filesystem.h"

namespace {

constexpr std::string_view kTrimmed = " \t\r\n";
constexpr const char kErrorNoFile[] = "File is not exist.";
constexpr const char kErrorOpen[] = "Unable to open ini file.";
constexpr const char kErrorWrite[] = "Access file failure.";
// Suffix of the file a save writes before it replaces the old file.
constexpr const char kTempSuffix[] = ".tmp~";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kTrimmed);
  return text.substr(first, last - first + 1);
}

// Calls `onLine` with each line of `text` without its "\n"; the text of a line
// ends at a NUL byte, as the maker library's C strings do. A final line without
// "\n" counts; the empty rest after a final "\n" is no line.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    line = line.substr(0, std::min(line.find('\0'), line.size()));
    onLine(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

class FileCloser {
 public:
  explicit FileCloser(std::FILE* file) : m_file(file) {}
  ~FileCloser() {
    if (m_file) std::fclose(m_file);
  }
  // Closes now; false when buffered data could not be written.
  bool Close() {
    std::FILE* file = m_file;
    m_file = nullptr;
    return file && std::fclose(file) == 0;
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  std::FILE* m_file;
};

}  // namespace

void C_CLIniFile::AddCommentLine(const char* line) {
  uint32_t sectionIndex = 0;
  uint32_t keyIndex = 0;
  if (!m_sections.empty()) {
    sectionIndex = static_cast<uint32_t>(m_sections.size() - 1);
    keyIndex = static_cast<uint32_t>(m_sections.back().keys.GetSize());
  }
  for (CommentGroup& group : m_comments) {
    if (group.sectionIndex == sectionIndex && group.keyIndex == keyIndex) {
      group.lines.Add(line);
      return;
    }
  }
  CommentGroup group;
  group.sectionIndex = sectionIndex;
  group.keyIndex = keyIndex;
  group.lines.Add(line);
  m_comments.push_back(std::move(group));
}

void C_CLIniFile::LoadText(std::string_view text) {
  std::string current;
  bool haveCurrent = false;
  ForEachLine(text, [&](std::string_view raw) {
    const std::string line(Trim(raw));
    if (line.empty()) return;

    if (line.front() == '[' && line.back() == ']') {
      std::string_view name = line;
      while (!name.empty() && name.front() == '[') name.remove_prefix(1);
      while (!name.empty() && name.back() == ']') name.remove_suffix(1);
      current.assign(name);
      haveCurrent = true;
      AddSection(current.c_str());
      return;
    }
    if (line.front() == ';') {
      AddCommentLine(line.c_str());
      return;
    }
    if (!haveCurrent || current.empty()) return;

    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return;
    const std::string key(Trim(std::string_view(line).substr(0, equals)));
    const std::string value(Trim(std::string_view(line).substr(equals + 1)));
    Store(current.c_str(), key.c_str(), value.c_str(), true);
  });
}

bool C_CLIniFile::Load() {
  if (!morvid::platform::FileExists(m_path.c_str())) {
    m_lastError = kErrorNoFile;
    return false;
  }
  std::FILE* file = morvid::platform::OpenFile(m_path.c_str(), "rt");
  if (!file) {
    m_lastError = kErrorOpen;
    return false;
  }
  FileCloser closer(file);

  // Text mode: the C library turns the system's line ends into "\n" here, so
  // LoadText sees the same text on every system.
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  // A read that fails (the path names a folder, an I/O error) is no end of
  // file: the content is not known, and a later Save would write a cut copy.
  // The model stays as it was.
  if (std::ferror(file)) {
    m_lastError = kErrorOpen;
    return false;
  }
  LoadText(text);
  return true;
}

std::string C_CLIniFile::SaveText() const {
  std::string text;
  auto writeLine = [&](const char* line) {
    text += line;
    text += '\n';
  };
  auto writeComments = [&](const CommentGroup& group) {
    for (int n = 0; n < group.lines.GetSize(); ++n) writeLine(group.lines.GetAt(n));
  };

  for (size_t i = 0; i < m_sections.size(); ++i) {
    const SectionRecord& record = m_sections[i];
    const int keyCount = record.keys.GetSize();
    if (keyCount == 0) continue;
    text += '[';
    text += m_sectionNames.GetAt(static_cast<int>(i));
    text += "]\n";

    std::vector<const CommentGroup*> trailing;
    for (const CommentGroup& group : m_comments) {
      if (group.sectionIndex == i && group.keyIndex >= static_cast<uint32_t>(keyCount)) trailing.push_back(&group);
    }
    for (int j = 0; j < keyCount; ++j) {
      for (const CommentGroup& group : m_comments) {
        if (group.sectionIndex == i && group.keyIndex == static_cast<uint32_t>(j)) writeComments(group);
      }
      text += record.keys.GetAt(j);
      text += '=';
      text += record.values.GetAt(j);
      text += '\n';
    }
    std::stable_sort(trailing.begin(), trailing.end(),
                     [](const CommentGroup* a, const CommentGroup* b) { return a->keyIndex < b->keyIndex; });
    for (const CommentGroup* group : trailing) writeComments(*group);
    writeLine("");
  }
  return text;
}

bool C_CLIniFile::Save() {
  const std::string target = m_path.str();
  const std::string temp = target + kTempSuffix;
  auto fail = [&] {
    morvid::platform::RemoveFile(temp.c_str());
    m_lastError = kErrorWrite;
    return false;
  };
  // An existing file the user may not write stays as it is, as an in-place
  // rewrite would.
  if (target.empty() || morvid::platform::IsReadOnly(target.c_str())) {
    m_lastError = kErrorWrite;
    return false;
  }
  std::FILE* file = morvid::platform::OpenFile(temp.c_str(), "wt");
  if (!file) return fail();
  FileCloser closer(file);
  // Text mode: "\n" becomes the system's line end, as Load expects it.
  const std::string text = SaveText();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  if (!closer.Close() || !written) return fail();
  if (!morvid::platform::ReplaceFile(temp.c_str(), target.c_str())) return fail();
  return true;
}
