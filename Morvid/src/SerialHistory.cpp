/*
 * Forwards serial-window output to the host as a MorvidSerialRecord message and answers the host's
 * history queries from a fixed address list copied into a 256-entry table. FillHistory copies the
 * list only while the core's historyCount is zero, so later calls keep the table until that count
 * is reset. In HistFunc, code 3 fills the table when the target is not running, code 0 moves an
 * index, and code 1 reads an entry tagged with the code space. Every HistFunc call except a code 3
 * during a run ends with NotifyTermination.
 */
#include "SerialHistory.h"

#include <array>

#include "CoreState.h"
#include "HostLink.h"
#include "TargetAddress.h"
#include "morvid/platform/host_window.h"

namespace morvid {
namespace {

constexpr int32_t kHistoryEntries = 256;
constexpr uint32_t kCodeSpace = SpaceAddress(MORVID_SPACE_CODE);
// The ICE keeps no trace: the history offered is this fixed list.
constexpr std::array<uint32_t, 11> kFixedHistory = {0x00, 0x47, 0x49, 0x4B, 0x4C, 0x50,
                                                    0x50, 0x50, 0x50, 0x50, 0x50};
constexpr int32_t kFixedHistoryCount = 10;

std::array<uint32_t, kHistoryEntries> g_history{};

}  // namespace

uint32_t Serial(uint16_t code, uint32_t value1, uint32_t value2, uint32_t value3) {
  // Only code 1 is forwarded; every other code is ignored, and the result is always 0.
  if (code != 1) return 0;
  MorvidSerialRecord record{value1, value2, {0, 0}, value3};
  CoreState& core = Core();
  // The record lives on this stack frame and its address is the lparam, so the host must read it
  // before the send returns.
  platform::SendHostMessage(core.host.window.load(), core.host.messageId.load(), kNotifySerial,
                            reinterpret_cast<intptr_t>(&record));
  return 0;
}

int32_t FillHistory() {
  CoreState& core = Core();
  const int32_t count = core.historyCount.load();
  // A nonzero count means the table is already filled, so it is not rewritten.
  if (count != 0) return count;
  for (size_t i = 0; i < kFixedHistory.size(); ++i) g_history[i] = kFixedHistory[i];
  core.historyCount.store(kFixedHistoryCount);
  return kFixedHistoryCount;
}

int32_t HistFunc(int32_t code, int32_t index, int32_t direction) {
  CoreState& core = Core();
  int32_t result = 0;
  switch (code) {
    case 0: {
      const int32_t count = core.historyCount.load();
      if (count == 0) break;
      if (direction != 0) {
        // Moving forward with a count of 10, index 3 gives 4 and index 10 wraps to 0.
        result = index < count ? index + 1 : 0;
      } else {
        // Moving back stops at 0: index 0 gives 0.
        result = index > 0 ? index - 1 : 0;
      }
      break;
    }
    case 1:
      if (index >= 0 && index < kHistoryEntries) {
        // The stored entry gets the code space in its top byte, so 0x1234 comes back as
        // 0xFF001234; an index outside 0..255 gives 0.
        result = static_cast<int32_t>(g_history[static_cast<size_t>(index)] | kCodeSpace);
      }
      break;
    case 3:
      // Returns early and so skips NotifyTermination.
      if (core.targetRunning.load()) return 0;
      result = FillHistory();
      break;
    default:
      break;
  }
  NotifyTermination();
  return result;
}

}  // namespace morvid
