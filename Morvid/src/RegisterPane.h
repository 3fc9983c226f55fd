// The driver's register pane: the definition tables handed to the host and
// the two functions it calls to display and edit values.
#pragma once
#include "morvid_records.h"

namespace morvid {

// Hands the pane definition to the host (service 3).
void InstallRegisterPane();
MorvidRegisterPaneDefinition* RegisterPaneDefinition();

void PaneRead(MorvidRegisterItem* item, uint32_t request);
int32_t PaneWrite(MorvidRegisterItem* item, const void* value);

}  // namespace morvid
