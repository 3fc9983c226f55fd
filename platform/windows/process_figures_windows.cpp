// The working set stands for resident memory. GetProcessMemoryInfo is taken
// from kernel32 (K32GetProcessMemoryInfo), so that nothing links psapi.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <windows.h>
// windows.h first: the two below need its types.
#include <psapi.h>
#include <tlhelp32.h>

#include "morvid/platform/process_figures.h"

namespace morvid::platform {

ProcessFigures CurrentProcessFigures() {
  ProcessFigures figures;
  HANDLE self = GetCurrentProcess();  // a pseudo-handle: not counted, not closed
  DWORD handles = 0;
  if (!GetProcessHandleCount(self, &handles)) return figures;  // before the snapshot adds its own
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(self, &memory, sizeof memory)) return figures;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return figures;
  const DWORD processId = GetCurrentProcessId();
  std::uint32_t threads = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == processId) ++threads;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  figures.ok = threads != 0;
  figures.residentBytes = memory.WorkingSetSize;
  figures.openHandles = handles;
  figures.threads = threads;
  return figures;
}

}  // namespace morvid::platform
