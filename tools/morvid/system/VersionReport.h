// morvid --version: the program's own version, and the version the driver
// library file carries, read from the file morvid loads (its version note or
// version resource; the library's exports have no version function).
#pragma once
#include <cstdio>
#include <string>

#include "report/ExitStatus.h"

namespace morvid::cli {

// Loads the library at `library` the way a command does, then prints
//   morvid X.Y.Z
//   library PATH X.Y.Z
// and a line when the two versions differ. Fails when the library cannot be
// loaded or carries no version.
Outcome PrintVersion(const std::string& library, std::FILE* out);

}  // namespace morvid::cli
