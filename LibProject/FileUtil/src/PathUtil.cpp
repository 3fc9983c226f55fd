/*
 * Directory helpers over the platform filesystem: CreateAllDirectories makes parents first by
 * recursing on the last separator, and CutAtLastSeparator drops the final path component.
 */
#include "fileutil/PathUtil.h"

#include <string>

#include "morvid/platform/filesystem.h"

bool IsDirectory(const char* path) { return path && morvid::platform::IsDirectory(path); }

int CreateAllDirectories(const char* path) {
  if (!path) return -1;
  // Any existing entry counts as success, whether a file or a directory.
  if (morvid::platform::FileExists(path)) return 0;
  const std::string text(path);
  const size_t separator = text.find_last_of("\\/");
  // A path without separator has no parent to create first.
  if (separator != std::string::npos && separator > 0) {
    const std::string parent = text.substr(0, separator);
    // The parent's result is ignored; a missing parent shows up as this call's MakeDirectory
    // failing.
    CreateAllDirectories(parent.c_str());
  }
  return morvid::platform::MakeDirectory(path) ? 0 : -1;
}

std::string CutAtLastSeparator(const std::string& path) {
  std::size_t cut = path.rfind('\\');
  // A backslash wins over a later slash: "a\b/c" cuts to "a".
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(0, cut);
}
