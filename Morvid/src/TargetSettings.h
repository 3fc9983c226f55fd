// Setup pages that need a dialog toolkit: the target settings (Register
// Config dialog and project configuration file), the Flash Download Setup
// dialog and the modeless dialog. Each answers for what this build can show.
#pragma once
#include "morvid_records.h"

namespace morvid {

// Opens the target settings of the selected chip for the project at
// `projectPath` (null: the tool-wide template). 1 when the user accepted.
int OpenTargetSettings(const char* projectPath);
// Shows the Flash Download Setup dialog modally; 1 for OK, 2 for Cancel.
int RunFlashDownloadSetup();
void OpenModelessDialog(MorvidDialogDescriptor* descriptor);
void CloseModelessDialog(MorvidDialogDescriptor* descriptor);

}  // namespace morvid
