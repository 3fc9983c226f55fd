// Run control: AG_GoStep's stop, step, go-until and go, and the run loop that
// arms breakpoints, runs, and decides after each halt whether to run again.
#pragma once
#include <cstdint>

namespace morvid {

uint32_t GoStep(uint16_t code, uint32_t count, uint32_t* address);

}  // namespace morvid
