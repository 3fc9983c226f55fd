/*
 * Chooses the tool's config and log folders. A set, non-empty environment variable overrides the
 * config folder; otherwise "<host>\conf" is used if present, then the installed folder.
 * RelocateIntoConfigFolder maps paths under "<host>\conf" onto whichever config folder was chosen.
 * The log folder is "<host>\log" when it can be created and written; otherwise it is "\log" under
 * the user's state folder.
 */
#include "scriptparser/ToolFolders.h"

#include <cstdio>

#include "fileutil/PathUtil.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace {

#ifndef MORVID_INSTALLED_CONF_DIR
// An empty default makes the two-argument ToolConfigFolder skip the installed-folder check.
#define MORVID_INSTALLED_CONF_DIR ""
#endif

constexpr char kConfFolderName[] = "\\conf";
constexpr char kLogFolderName[] = "\\log";
constexpr char kProbeName[] = "\\.morvid-write-probe";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// True when a file can be created (and is removed again) in the folder.
bool CanWriteInto(const std::string& folder) {
  const std::string probe = folder + kProbeName;
  std::FILE* file = morvid::platform::OpenFile(probe.c_str(), "wb");
  if (file == nullptr) return false;
  const bool closed = std::fclose(file) == 0;
  morvid::platform::RemoveFile(probe.c_str());
  return closed;
}

}  // namespace

std::string ToolConfigFolder(const std::string& hostFolder, const std::string& installedFolder) {
  if (const char* named = morvid::platform::GetEnv(kToolConfigFolderVariable); Set(named)) {
    std::string folder(named);
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    return folder;
  }
  const std::string beside = hostFolder + kConfFolderName;
  if (IsDirectory(beside.c_str())) return beside;
  if (!installedFolder.empty() && IsDirectory(installedFolder.c_str())) return installedFolder;
  return beside;
}

std::string ToolConfigFolder(const std::string& hostFolder) {
  return ToolConfigFolder(hostFolder, MORVID_INSTALLED_CONF_DIR);
}

std::string RelocateIntoConfigFolder(const std::string& path, const std::string& hostFolder,
                                     const std::string& configFolder) {
  const std::string beside = hostFolder + kConfFolderName;
  // The size check requires at least one character after the separator following "<host>\conf".
  if (configFolder == beside || path.size() <= beside.size() + 1) return path;
  // The prefix must end at a separator, so "<host>\config\x" is left alone while
  // "<host>\conf\a.ini" becomes configFolder + "\a.ini".
  if (path.compare(0, beside.size(), beside) != 0 || !IsSeparator(path[beside.size()])) return path;
  return configFolder + path.substr(beside.size());
}

std::string WritableLogFolder(const std::string& hostFolder) {
  const std::string beside = hostFolder + kLogFolderName;
  const std::string conf = hostFolder + kConfFolderName;
  // "<host>\log" is only created when "log" or "conf" already exists beside the host.
  const bool mayCreate = IsDirectory(beside.c_str()) || IsDirectory(conf.c_str());
  if (mayCreate && CreateAllDirectories(beside.c_str()) == 0 && IsDirectory(beside.c_str()) && CanWriteInto(beside)) {
    return beside;
  }
  const std::string state = morvid::platform::UserStateFolder();
  // With no user state folder, "<host>\log" is returned even though it failed the checks.
  if (state.empty()) return beside;
  return state + kLogFolderName;
}
