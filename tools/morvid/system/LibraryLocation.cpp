/*
 * Builds two candidate paths from the running executable's folder and returns the first that
 * exists, or names every path it tried.
 */
#include "system/LibraryLocation.h"

#include <filesystem>

#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace morvid::cli {

std::vector<std::string> LibraryCandidates(const std::string& executablePath) {
  const std::size_t slash = executablePath.find_last_of("/\\");
  // A path without a separator gives an empty folder, so both candidates are relative to the
  // current directory.
  const std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
  // The installation's folder without "bin/..": the path morvid --version shows.
  const std::filesystem::path installed =
      std::filesystem::path(folder + MORVID_LIBRARY_RELATIVE_DIR "/" MORVID_LIBRARY_NAME).lexically_normal();
  // lexically_normal folds the ".." away: with a relative folder of ../lib/morvid, the folder
  // /usr/bin/ yields /usr/lib/morvid/ followed by the library name.
  return {folder + MORVID_LIBRARY_NAME, installed.string()};
}

std::string FindDefaultLibrary(std::string* error) {
  const std::vector<std::string> candidates = LibraryCandidates(morvid::platform::ExecutablePath());
  std::string tried;
  for (const std::string& candidate : candidates) {
    if (morvid::platform::FileExists(candidate.c_str())) return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  *error = "the driver library " MORVID_LIBRARY_NAME " is in none of " + tried + " (--library names it)";
  return {};
}

}  // namespace morvid::cli
