// What each OS backend folder provides to the common parts of the platform
// layer. Private to the platform library.
#pragma once
#include <cstdint>

#include "morvid/platform/host_window.h"

namespace morvid::platform::os {

// Writes one debug-output text the OS's way (no sink installed).
void DebugOutput(const char* text);
// Shows a box the OS's way, or answers without showing it when it cannot.
int ShowBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style);

}  // namespace morvid::platform::os
