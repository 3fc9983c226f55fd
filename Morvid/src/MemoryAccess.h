// Target memory access: AG_MemAcc and AG_MemAtt, the split of each request
// into per-space ICE transfers, the memory windows, and the lost-link ending.
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

uint16_t MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count);
uint16_t MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record);

// The error value of a read or write: 0, or the failing address ORed with
// its space constant (1 for an unknown space).
uint32_t ReadTarget(uint32_t address, uint8_t* buffer, uint32_t count);
uint32_t WriteTarget(uint32_t address, const uint8_t* buffer, uint32_t count);

// Ends debugging after a failed transfer: Terminated, the diagnostic line,
// "Commdev disconnected." and NotifyTermination.
void ReportLostLink(uint32_t status, uint16_t code);

}  // namespace morvid
