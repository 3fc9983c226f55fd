/*
 * Hands text to an attached debugger through OutputDebugStringA.
 */
#include <windows.h>

#include "../common/os_backend.h"

namespace morvid::platform::os {

void DebugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace morvid::platform::os
