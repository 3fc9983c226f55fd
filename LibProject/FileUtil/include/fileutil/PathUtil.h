// Folder helpers of the maker library. Paths are text in which "\" and "/"
// both separate components; the platform layer maps them to the host OS.
#pragma once
#include <string>

// True when the path names an existing directory.
bool IsDirectory(const char* path);

// Creates the directory and every missing parent, parent first. 0 when the
// directory exists or was created, -1 when creating it failed.
int CreateAllDirectories(const char* path);

// The path cut at its last "\", or at its last "/" when it has no "\" (the
// folder of a Windows path that may also hold "/"); a path with neither is
// returned whole.
std::string CutAtLastSeparator(const std::string& path);
