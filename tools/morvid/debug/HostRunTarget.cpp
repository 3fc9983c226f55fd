/*
 * Implements the run target over the host. Reads go through the session's target memory with the
 * error text dropped. Steps and runs go through the host and report false once the target has
 * ended.
 */
#include "debug/HostRunTarget.h"

namespace morvid::cli {
namespace {

// One byte at this data-space address gives the stack pointer.
constexpr uint16_t kStackPointerSfr = 0x81;

}  // namespace

bool HostRunTarget::Sp(uint8_t* sp) {
  std::vector<uint8_t> byte;
  std::string ignored;
  if (!memory_.Read(cdebug::kSpaceData, kStackPointerSfr, 1, &byte, &ignored) || byte.size() != 1) return false;
  *sp = byte[0];
  return true;
}

bool HostRunTarget::ReadIdata(uint8_t address, uint32_t count, std::vector<uint8_t>* bytes) {
  std::string ignored;
  return memory_.Read(cdebug::kSpaceIdata, address, count, bytes, &ignored);
}

bool HostRunTarget::ReadCode(uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) {
  std::string ignored;
  return memory_.Read(cdebug::kSpaceCode, address, count, bytes, &ignored);
}

bool HostRunTarget::StepOne() {
  host_.Step(1);
  return !host_.Ended();
}

bool HostRunTarget::RunTo(uint16_t address) {
  host_.GoUntil(address);
  if (host_.Ended()) return false;
  // A stop at a breakpoint whose condition is false is passed to runOn_, which keeps going toward
  // the same address; the target must still be alive after that.
  return runOn_(address) && !host_.Ended();
}

}  // namespace morvid::cli
