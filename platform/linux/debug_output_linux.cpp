#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../common/os_backend.h"

namespace morvid::platform::os {

// MORVID_DEBUG_OUTPUT: unset or empty = discard, "stderr" = standard error,
// anything else = a file the lines are appended to.
void DebugOutput(const char* text) {
  const char* target = std::getenv("MORVID_DEBUG_OUTPUT");
  if (target == nullptr || *target == '\0') return;
  if (std::strcmp(target, "stderr") == 0) {
    std::fputs(text, stderr);
    return;
  }
  if (std::FILE* file = std::fopen(target, "a")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}

}  // namespace morvid::platform::os
