#include "dap/StopMemory.h"

namespace morvid::dap {

void StopMemory::Forget() {
  snapshot_.reset();
  snapshot_.emplace(link_);
}

bool StopMemory::Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) {
  return snapshot_->Read(space, address, count, bytes, why);
}

bool StopMemory::Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) {
  const bool written = link_.Write(space, address, bytes, why);
  // A byte written may show elsewhere (an SFR, a register bank seen as data).
  Forget();
  return written;
}

}  // namespace morvid::dap
