// Files and folders. Paths are 8-bit text in the system's ANSI form. On Linux
// both "\" and "/" separate components (the driver composes Windows-style
// paths such as "<dir>\conf\zuvo.ini"); a leading drive letter "C:" is kept as
// a plain component. File names keep their case everywhere.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvid::platform {

// The path as the OS opens it (separators converted on Linux, unchanged on Windows).
std::string NativePath(const std::string& path);

bool FileExists(const char* path);   // a file or a folder
bool IsDirectory(const char* path);  // an existing folder
bool IsReadOnly(const char* path);   // an existing entry the user cannot write
// Creates one folder; true when it exists afterwards.
bool MakeDirectory(const char* path);
// fopen on the native path; nullptr with LastSystemError() set on failure.
std::FILE* OpenFile(const char* path, const char* mode);
// Replaces `target` by `source` atomically where the OS allows (rename over).
bool ReplaceFile(const char* source, const char* target);
bool RemoveFile(const char* path);

}  // namespace morvid::platform
