// Folder helpers of the maker library. Paths are text in which "\" and "/"
// both separate components; the platform layer maps them to the host OS.
#pragma once

// True when the path names an existing directory.
bool IsDirectory(const char* path);

// Creates the directory and every missing parent, parent first. 0 when the
// directory exists or was created, -1 when creating it failed.
int CreateAllDirectories(const char* path);
