/*
 * Picks the cache base from the environment in a fixed order and appends "morvid"; an empty
 * variable counts as unset.
 */
#include "system/CacheFolder.h"

#include <filesystem>
#include <system_error>

#include "morvid/platform/system.h"

namespace morvid::cli {
namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string CacheFolder() {
  namespace fs = std::filesystem;
  fs::path base;
  if (const char* cache = platform::GetEnv("XDG_CACHE_HOME"); Set(cache)) {
    base = cache;
  } else if (const char* home = platform::GetEnv("HOME"); Set(home)) {
    base = fs::path(home) / ".cache";
  } else if (const char* local = platform::GetEnv("LOCALAPPDATA"); Set(local)) {
    base = local;
  } else {
    std::error_code ignored;
    // On failure the error_code overload yields an empty path, and the result is then the relative
    // "morvid".
    base = fs::temp_directory_path(ignored);
  }
  return (base / "morvid").string();
}

}  // namespace morvid::cli
