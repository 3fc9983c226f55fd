// AG_Init: initialisation, feature queries, host registrations, download
// preparation, shutdown and reset.
#pragma once
#include <cstdint>

namespace morvid {

uint32_t InitDispatch(uint16_t code, void* argument);

// The steps of the individual codes (also used by the command-line host's tests).
uint32_t Initialise();
uint32_t OpenAndPrepareDownload();
uint32_t Shutdown();
uint32_t ResetTarget();

}  // namespace morvid
