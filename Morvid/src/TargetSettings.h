// The setup pages: the target settings (the selected chip's Register Config
// dialog over the project configuration file), the Flash Download Setup
// dialog and the modeless dialog of the extension menu.
#pragma once
#include "morvid_records.h"

namespace morvid {

// Opens the target settings of the selected chip for the project whose path
// is `projectPath` (the project folder is the text up to its last separator,
// or the whole text when it has none); null edits the tool configuration
// template. The caller's text is not changed. Returns the dialog result, 1
// for OK and 2 for Cancel; 0 when the chip has no Register Config dialog;
// -1 or -2 when the project file cannot be made; 2 when the configuration
// cannot be loaded. On OK the options are saved, the configuration words
// replaced and the chip header written.
int OpenTargetSettings(const char* projectPath);
// Shows the Flash Download Setup dialog modally; 1 for OK, 2 for Cancel.
int RunFlashDownloadSetup();
// The modeless dialog of the menu: opened at the descriptor's rectangle (or
// centred), its window handle stored in the descriptor.
void OpenModelessDialog(MorvidDialogDescriptor* descriptor);
// Closes it (its rectangle is stored in the descriptor) and clears the
// descriptor's window handle.
void CloseModelessDialog(MorvidDialogDescriptor* descriptor);

}  // namespace morvid
