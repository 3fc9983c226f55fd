// The flash download sequence: AG_Init 0x0313 runs ConnectAndErase after the
// ICE was opened, 0x0314 runs ProgramAndVerify. Both return 0 or 1.
#pragma once
#include <cstdint>

namespace morvid {

uint32_t ConnectAndErase();
uint32_t ProgramAndVerify();

}  // namespace morvid
