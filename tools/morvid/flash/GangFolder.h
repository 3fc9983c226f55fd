// The temporary folder of a gang (--all): the workers' output files while
// they run, `morvid-all-<process id>-<ticks>` in the system's temporary
// folder. The gang removes it when it ends, also when it is interrupted; a
// gang killed outright cannot, so each gang first removes the folders of
// gangs whose process is gone. The process id in the name tells them from a
// live gang's, whatever user or program started that one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvid::cli {

std::string GangFolderName(uint32_t processId, uint64_t ticks);

// The process id a gang folder's name holds; false for any other name.
bool GangFolderOwner(const std::string& name, uint32_t* processId);

// Removes the gang folders in `parent` whose process `alive` calls gone,
// never another entry; returns the paths removed. A folder that cannot be
// removed (another user's, say) stays and is not returned.
std::vector<std::filesystem::path> RemoveAbandonedGangFolders(const std::filesystem::path& parent,
                                                              const std::function<bool(uint32_t)>& alive);

}  // namespace morvid::cli
