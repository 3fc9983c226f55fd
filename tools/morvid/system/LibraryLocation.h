// Where morvid finds the driver library when --library names none: beside
// its own executable (the build tree, the Windows zip), then in the private
// library folder of an installation, given relative to the program's folder
// (../lib/morvid for /usr/bin/morvid and /usr/lib/morvid). No absolute path
// of the build is compiled in: an installed or moved copy finds its own.
#pragma once
#include <string>
#include <vector>

namespace morvid::cli {

// The places looked at, in order, for a program at executablePath.
std::vector<std::string> LibraryCandidates(const std::string& executablePath);

// The first candidate that exists for the running program; empty when none
// does, with `error` naming the places looked at.
std::string FindDefaultLibrary(std::string* error);

}  // namespace morvid::cli
