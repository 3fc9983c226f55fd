// The version a driver library file carries, read from the file on disk
// without loading it: the version resource of a DLL, the version note of an
// ELF shared library. The library's exports have no version function.
#pragma once
#include <string>

namespace morvid::platform {

// "X.Y.Z" of the library file at libraryPath; empty when the file cannot be
// read, is not a library of this system's format or carries no version.
std::string LibraryFileVersion(const std::string& libraryPath);

}  // namespace morvid::platform
