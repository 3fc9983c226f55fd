#include "debug/HostRunTarget.h"

#include "hostlink/MemorySpaces.h"
#include "morvid_records.h"

namespace morvid::cli {
namespace {

constexpr uint16_t kStackPointerSfr = 0x81;

}  // namespace

bool HostRunTarget::Sp(uint8_t* sp) {
  std::vector<uint8_t> byte;
  if (!host_.ReadMemory(MORVID_SPACE_DATA, kStackPointerSfr, 1, &byte) || byte.size() != 1) return false;
  *sp = byte[0];
  return true;
}

bool HostRunTarget::ReadIdata(uint8_t address, uint32_t count, std::vector<uint8_t>* bytes) {
  std::string ignored;
  if (!host::CheckReach(MORVID_SPACE_IDATA, address, count, false, codeBytes_, &ignored)) return false;
  return host_.ReadMemory(MORVID_SPACE_IDATA, address, count, bytes);
}

bool HostRunTarget::ReadCode(uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) {
  std::string ignored;
  if (!host::CheckReach(MORVID_SPACE_CODE, address, count, false, codeBytes_, &ignored)) return false;
  return host_.ReadMemory(MORVID_SPACE_CODE, address, count, bytes);
}

bool HostRunTarget::StepOne() {
  host_.Step(1);
  return !host_.Ended();
}

bool HostRunTarget::RunTo(uint16_t address) {
  host_.GoUntil(address);
  if (host_.Ended()) return false;
  return runOn_(address) && !host_.Ended();
}

}  // namespace morvid::cli
