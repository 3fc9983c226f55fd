// What each OS backend folder provides to the common dialog code. Private to
// the platform library.
#pragma once
#include "morvid/platform/dialog.h"

namespace morvid::platform::os {

// Shows the dialog the OS's way (no hook installed); kDialogCancel when it
// cannot be shown.
int RunDialog(HostWindowHandle owner, DialogBehaviour& behaviour);

}  // namespace morvid::platform::os
