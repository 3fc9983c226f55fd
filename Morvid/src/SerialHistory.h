// The serial window's output forwarding and the trace history offered to the
// host after each halt.
#pragma once
#include <cstdint>

namespace morvid {

uint32_t Serial(uint16_t code, uint32_t value1, uint32_t value2, uint32_t value3);
int32_t HistFunc(int32_t code, int32_t index, int32_t direction);
// Fills the history table once per halt; returns the number of entries.
int32_t FillHistory();

}  // namespace morvid
