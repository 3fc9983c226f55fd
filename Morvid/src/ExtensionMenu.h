// The driver's extension menu, handed to the host with AG_Init 0x0307, and
// the dialogs hanging off it.
#pragma once
#include "morvid_records.h"

namespace morvid {

MorvidMenuEntry* ExtensionMenuTable();
// Calls the update function of every entry's dialog descriptor that has one.
void UpdateDialogs();
// Calls the kill function of every entry's descriptor whose dialog is open.
void CloseDialogs();

}  // namespace morvid
