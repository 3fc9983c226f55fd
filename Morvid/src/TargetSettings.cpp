#include "TargetSettings.h"

#include "HostLink.h"
#include "morvid/platform/host_window.h"

namespace morvid {

// This build has no dialog toolkit: the settings cannot be shown, so nothing
// is accepted and every caller keeps its values.
int OpenTargetSettings(const char*) {
  HostMessageBox("The target settings dialog is not available in this build.", "Error", platform::kBoxIconError);
  return 0;
}

int RunFlashDownloadSetup() {
  HostMessageBox("The Flash Download Setup dialog is not available in this build.", "Error",
                 platform::kBoxIconError);
  return platform::kIdCancel;
}

void OpenModelessDialog(MorvidDialogDescriptor*) {}
void CloseModelessDialog(MorvidDialogDescriptor*) {}

}  // namespace morvid
