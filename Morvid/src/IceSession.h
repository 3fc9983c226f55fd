// The driver's single ICE-link object and the core's connection functions.
#pragma once
#include <cstdint>

namespace kvcomm {
class KVCommInterface;
}

namespace morvid {

// The ICE link, created on first use with the USB device manager (creating
// it touches no device).
kvcomm::KVCommInterface& IceLink();

// 0 when the ICE is (already) open, 1 when no ICE was found.
uint32_t OpenIce();
// Releases every device index and clears IceOpen; nothing when not open.
void CloseIce();
// Frees the memory cache, then CloseIce.
void Disconnect();

}  // namespace morvid
