/*
 * Creates a project's configuration file from a template on first use, copying the template line
 * by line. A file that already exists is left alone and counts as ready. On any failed copy the
 * partly written file is removed, so a later call tries again instead of finding it present.
 */
#include "chipconfig/ProjectConfigFile.h"

#include <cstdio>

#include "fileutil/PathUtil.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"
#include "scriptparser/ToolFolders.h"

namespace chipconfig {
namespace {

constexpr const char kTemplateInExecutableFolder[] = "\\conf\\zuvo.ini";
constexpr const char kTemplateName[] = "\\zuvo.ini";
// One read takes at most this many characters of a line, plus the terminator.
constexpr int kCopyChunkSize = 2048;

// Closes on every path out of EnsureProjectConfig.
class FileHandle {
 public:
  explicit FileHandle(std::FILE* file) : m_file(file) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  std::FILE* get() const { return m_file; }
  // False when the file had a write error or flushing it failed.
  bool Close() {
    if (m_file == nullptr) return true;
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }

 private:
  std::FILE* m_file;
};

// Copies the template text into `target`; kProjectConfigReady or the failure code.
int CopyLines(std::FILE* source, std::FILE* target) {
  char line[kCopyChunkSize];
  // A line longer than one chunk arrives over several reads, each written at once, so the line is
  // still copied whole.
  while (std::fgets(line, kCopyChunkSize, source) != nullptr) {
    if (std::fputs(line, target) == EOF) return kProjectConfigNotCreatable;
  }
  if (std::ferror(source)) return kProjectConfigNoTemplate;
  return kProjectConfigReady;
}

}  // namespace

// Finds the template in the conf folder beside the given executable, by cutting the path at its
// last separator.
std::string TemplatePathBeside(const std::string& executablePath) {
  return CutAtLastSeparator(executablePath) + kTemplateInExecutableFolder;
}

std::string ConfigTemplatePath() {
  return ToolConfigFolder(CutAtLastSeparator(morvid::platform::ExecutablePath())) + kTemplateName;
}

int EnsureProjectConfig(const char* projectFilePath, const std::string& templatePath) {
  if (projectFilePath == nullptr || *projectFilePath == '\0') return kProjectConfigNotCreatable;
  if (morvid::platform::FileExists(projectFilePath)) return kProjectConfigReady;

  FileHandle target(morvid::platform::OpenFile(projectFilePath, "wt"));
  if (target.get() == nullptr) return kProjectConfigNotCreatable;
  // Stays kProjectConfigNoTemplate when the template cannot be opened.
  int result = kProjectConfigNoTemplate;
  {
    // Scoped so the template is closed before the target is.
    FileHandle source(morvid::platform::OpenFile(templatePath.c_str(), "rt"));
    if (source.get() != nullptr) result = CopyLines(source.get(), target.get());
  }
  // A close failure only replaces success, so an earlier failure code is kept.
  if (!target.Close() && result == kProjectConfigReady) result = kProjectConfigNotCreatable;
  if (result != kProjectConfigReady) morvid::platform::RemoveFile(projectFilePath);
  return result;
}

int EnsureProjectConfig(const char* projectFilePath) {
  return EnsureProjectConfig(projectFilePath, ConfigTemplatePath());
}

}  // namespace chipconfig
