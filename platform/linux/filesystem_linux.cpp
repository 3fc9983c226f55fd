/*
 * Thin POSIX wrappers for file queries and file operations. Each one first turns backslashes into
 * slashes through NativePath. Each returns false or null on a null path rather than calling the
 * system.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "morvid/platform/filesystem.h"

namespace morvid::platform {

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    // Only separators change, e.g. a\b.txt becomes a/b.txt.
    if (c == '\\') c = '/';
  }
  return native;
}

bool FileExists(const char* path) {
  struct stat st {};
  return path != nullptr && stat(NativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const char* path) {
  struct stat st {};
  return path != nullptr && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const char* path) {
  // A missing file is reported as not read-only, because access would fail for that reason too.
  return path != nullptr && FileExists(path) && access(NativePath(path).c_str(), W_OK) != 0;
}

bool MakeDirectory(const char* path) {
  if (path == nullptr) return false;
  if (mkdir(NativePath(path).c_str(), 0777) == 0) return true;
  // An existing directory counts as success, but an existing file with that name does not.
  return errno == EEXIST && IsDirectory(path);
}

std::FILE* OpenFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return std::fopen(NativePath(path).c_str(), mode);
}

bool ReplaceFile(const char* source, const char* target) {
  return source != nullptr && target != nullptr &&
         std::rename(NativePath(source).c_str(), NativePath(target).c_str()) == 0;
}

bool RemoveFile(const char* path) { return path != nullptr && std::remove(NativePath(path).c_str()) == 0; }

}  // namespace morvid::platform
