/*
 * Thin Win32 wrappers for file queries and file changes that take paths in the ANSI code page
 * unchanged; each function taking char pointers returns false or null for a null pointer without
 * calling the system.
 */
#include <windows.h>
// The Win32 header maps ReplaceFile to ReplaceFileA; ours is a different function.
#undef ReplaceFile

#include <cstdio>

#include "morvid/platform/filesystem.h"

namespace morvid::platform {

std::string NativePath(const std::string& path) { return path; }

bool FileExists(const char* path) {
  return path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const char* path) {
  if (path == nullptr) return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnly(const char* path) {
  if (path == nullptr) return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool MakeDirectory(const char* path) {
  if (path == nullptr) return false;
  // A directory that already exists counts as success, so the call can be repeated; a file with
  // that name still fails.
  return CreateDirectoryA(path, nullptr) != FALSE || (GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(path));
}

std::FILE* OpenFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  std::FILE* file = std::fopen(path, mode);
  // fopen reports through errno rather than the Win32 last error, so a generic open error is set
  // for callers that read GetLastError.
  if (file == nullptr) SetLastError(ERROR_OPEN_FAILED);
  return file;
}

bool ReplaceFile(const char* source, const char* target) {
  // MOVEFILE_REPLACE_EXISTING overwrites the target, and MOVEFILE_WRITE_THROUGH makes the call
  // return only once the move is flushed to disk.
  return source != nullptr && target != nullptr &&
         MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool RemoveFile(const char* path) { return path != nullptr && DeleteFileA(path) != FALSE; }

}  // namespace morvid::platform
