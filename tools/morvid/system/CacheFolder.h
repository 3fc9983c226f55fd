// morvid's folder for what it keeps between runs (project folders of the
// flash commands, the prompt's history): "morvid" in the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache, else %LOCALAPPDATA%, else the
// temporary folder).
#pragma once
#include <string>

namespace morvid::cli {

std::string CacheFolder();

}  // namespace morvid::cli
