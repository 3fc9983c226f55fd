#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "morvid/platform/process_figures.h"

namespace morvid::platform {
namespace {

// Entries of a /proc folder other than "." and "..", or -1.
long CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  long count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

ProcessFigures CurrentProcessFigures() {
  ProcessFigures figures;
  unsigned long long sizePages = 0;
  unsigned long long residentPages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return figures;
  const bool read = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages) == 2;
  std::fclose(statm);
  // The listing of fd/ holds one descriptor of its own while it reads.
  const long descriptors = CountEntries("/proc/self/fd");
  const long threads = CountEntries("/proc/self/task");
  if (!read || descriptors < 1 || threads < 1) return figures;
  figures.ok = true;
  figures.residentBytes = residentPages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  figures.openHandles = static_cast<std::uint32_t>(descriptors - 1);
  figures.threads = static_cast<std::uint32_t>(threads);
  return figures;
}

}  // namespace morvid::platform
