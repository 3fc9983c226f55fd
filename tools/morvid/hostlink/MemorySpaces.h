// The memory spaces a command names (code, data, idata, xdata, pdata), the
// space byte of each in the driver's addresses, and the part of each space
// the driver reaches. The driver wraps an offset past the end of internal
// RAM onto the register banks, reads the gaps of external data as zeros and
// skips writes there, ignores writes to code and fails a write to paged
// external data by ending debugging: a range outside the reach is refused
// before it gets that far.
#pragma once
#include <cstdint>
#include <string>

namespace morvid::host {

struct MemorySpace {
  const char* name;
  uint8_t space;
};
// "code", "data", "idata", "xdata", "pdata" (and their space bytes).
bool ParseSpace(const std::string& name, uint8_t* space);
const char* SpaceName(uint8_t space);

// The code the driver maps: offsets below 0x8000.
constexpr uint32_t kMappedCodeBytes = 0x8000;

// Whether `length` bytes from `address` lie inside what the driver reaches
// of `space`, for a read or (`write`) a write. `codeBytes` is the code the
// target has: the chip's flash size, at most kMappedCodeBytes. False with
// the reason, naming the space's limits, in *error.
bool CheckReach(uint8_t space, uint32_t address, uint32_t length, bool write, uint32_t codeBytes, std::string* error);

}  // namespace morvid::host
