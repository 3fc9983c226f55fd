// What the running process holds, for endurance runs that compare it over
// many cycles: resident memory, open descriptors (Linux) or handles
// (Windows), and threads.
//
// Backends:
//   linux/process_figures_linux.cpp      /proc/self (statm, fd/, task/)
//   windows/process_figures_windows.cpp  GetProcessMemoryInfo (working set),
//                                        GetProcessHandleCount, a thread snapshot
#pragma once
#include <cstdint>

namespace morvid::platform {

struct ProcessFigures {
  bool ok = false;  // false: the OS did not answer; the figures are 0
  std::uint64_t residentBytes = 0;
  std::uint32_t openHandles = 0;  // descriptors or handles, not counting the reading's own
  std::uint32_t threads = 0;
};

ProcessFigures CurrentProcessFigures();

}  // namespace morvid::platform
