/*
 * Adapts CliHost's memory access to the evaluator's TargetMemory. Read and Write first check the
 * range with CheckReach against the code size given at construction, and only then ask the host.
 * Each refusal is turned into a reason in *why.
 */
#include "hostlink/HostTargetMemory.h"

#include "morvid_records.h"

namespace morvid::host {
namespace {

// The evaluator's space bytes are handed to the host unchanged, so they must equal the driver's.
static_assert(cdebug::kSpaceData == MORVID_SPACE_DATA && cdebug::kSpaceIdata == MORVID_SPACE_IDATA &&
              cdebug::kSpaceXdata == MORVID_SPACE_XDATA && cdebug::kSpacePdata == MORVID_SPACE_PDATA &&
              cdebug::kSpaceCode == MORVID_SPACE_CODE);

constexpr char kLinkLost[] = "the ICE link is lost";

}  // namespace

bool HostTargetMemory::Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes,
                            std::string* why) {
  std::string reach;
  if (!CheckReach(space, address, count, false, codeBytes_, &reach)) {
    *why = "not readable through the ICE: " + reach;
    return false;
  }
  // When the host refuses after debugging has ended, the reason is given as the lost link, not as
  // a driver refusal.
  if (host_.ReadMemory(space, address, count, bytes)) return true;
  *why = host_.Ended() ? kLinkLost : "not readable through the ICE: the driver refused the read";
  return false;
}

bool HostTargetMemory::Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) {
  std::string reach;
  if (!CheckReach(space, address, static_cast<uint32_t>(bytes.size()), true, codeBytes_, &reach)) {
    *why = "not writable through the ICE: " + reach;
    return false;
  }
  if (host_.WriteMemory(space, address, bytes)) return true;
  *why = host_.Ended() ? kLinkLost : "not writable through the ICE: the driver refused the write";
  return false;
}

}  // namespace morvid::host
