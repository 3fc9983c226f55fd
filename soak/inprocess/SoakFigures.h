// What the process holds after a cycle (resident memory, descriptors or
// handles, threads) and the files in the folders the cycles use, and the
// comparison of the end with the baseline cycle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::soak {

struct Snapshot {
  uint64_t cycle = 0;
  uint64_t residentBytes = 0;
  uint32_t openHandles = 0;
  uint32_t threads = 0;
  uint64_t temporaryFiles = 0;
  uint64_t projectFiles = 0;
};

// The figures now; `temporaryFolder` and `projectFolder` are counted
// recursively (files of any kind, folders not counted).
Snapshot TakeSnapshot(uint64_t cycle, const std::string& temporaryFolder, const std::string& projectFolder);

// The files in a folder, relative, sorted (what a project folder keeps).
std::vector<std::string> ListFiles(const std::string& folder);

// One line per figure that differs from the baseline: descriptors or
// handles, threads and files must be equal; resident memory may grow by
// `rssGrowthLimitBytes` (0: not checked).
std::vector<std::string> CompareWithBaseline(const Snapshot& baseline, const Snapshot& end,
                                             uint64_t rssGrowthLimitBytes);

}  // namespace morvid::soak
