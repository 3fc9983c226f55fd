/*
 * Prints morvid's own version first, so that line appears even when the library part fails.
 */
#include "system/VersionReport.h"

#include "hostlink/DriverApi.h"
#include "morvid/platform/library_version.h"
#include "morvid/version.h"

namespace morvid::cli {

Outcome PrintVersion(const std::string& library, std::FILE* out) {
  std::fprintf(out, "morvid %s\n", MORVID_VERSION);
  if (library.empty()) return Outcome::Fail(ExitStatus::kFailed, "no driver library");
  morvid::host::DriverApi api;
  std::string error;
  // The library is loaded before its version is read, so a file that does not load fails here.
  if (!api.Load(library, &error)) return Outcome::Fail(ExitStatus::kFailed, error);
  const std::string version = morvid::platform::LibraryFileVersion(library);
  if (version.empty()) return Outcome::Fail(ExitStatus::kFailed, library + " carries no version");
  std::fprintf(out, "library %s %s\n", library.c_str(), version.c_str());
  // A differing version only adds a warning line; the outcome stays Ok.
  if (version != MORVID_VERSION) {
    std::fprintf(out, "the library's version differs from morvid's: it may not be the driver morvid was built with\n");
  }
  return Outcome::Ok();
}

}  // namespace morvid::cli
