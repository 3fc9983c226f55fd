// Target memory access: AG_MemAcc and AG_MemAtt, the split of each request
// into per-space ICE transfers and the memory windows.
//
// A request the driver refuses by itself (an unknown code or space, a write
// to paged external data) and one the ICE refuses return their status and
// leave debugging running; only a link-level result of a transfer
// (kvcomm::IsLinkLost) ends debugging (ReportLostLink).
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

uint16_t MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count);
uint16_t MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record);

}  // namespace morvid
