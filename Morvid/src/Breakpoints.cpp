/*
 * Keeps the driver's side of the host's breakpoint list: which addresses hold one of kSlotCount
 * ICE slots, which host records are armed on the ICE, how many user breakpoints have been granted,
 * and the last record matched by key. The host owns the linked MorvidHostBreakpoint records, and
 * the code edits their flags in place. BpInfo and BreakFunc are the host-facing calls: they update
 * the attribute word the memory cache keeps per address, then call FinishHostCall. Slot changes go
 * through SlotAllocate and SlotFree, which call InstallBreakpoints to arm or disarm every enabled
 * execution record.
 */
#include "Breakpoints.h"

#include <array>

#include "CoreState.h"
#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/host_window.h"

namespace morvid {
namespace {

// An entry is free only when it holds both kSlotFreeAddress and kSlotNone; a held entry stores its
// own index as its slot number.
struct SlotEntry {
  uint32_t address = kSlotFreeAddress;
  uint8_t slot = kSlotNone;
};

std::array<SlotEntry, kSlotCount> g_slots;
// Host records armed on the ICE by InstallBreakpoints; a null place is empty.
std::array<MorvidHostBreakpoint*, kInstalledCapacity> g_installed{};
// User breakpoints granted by BpInfo codes 8 and 11 and checked against kUserBreakpointLimit; only
// LowerUserCount and SlotReset bring it down.
uint16_t g_userCount = 0;
// Enabled records of kinds 0 to 2 as of the last recount; kinds 1 and 2 make up ConditionalCount,
// and any higher kind is not counted.
std::array<uint32_t, 3> g_enabledByKind{};
// The record whose address matched the key of the latest InstallBreakpoints pass, or whatever
// SetCurrentBreakpoint stored.
MorvidHostBreakpoint* g_current = nullptr;

uint32_t KindOf(const MorvidHostBreakpoint* record) { return record->flags & kBreakpointKindMask; }
bool IsEnabled(const MorvidHostBreakpoint* record) { return (record->flags & kBreakpointEnabled) != 0; }
void SetEnabled(MorvidHostBreakpoint* record, bool on) {
  if (on) {
    record->flags |= kBreakpointEnabled;
  } else {
    record->flags &= ~kBreakpointEnabled;
  }
}

MorvidHostBreakpoint* FirstRecord() {
  // A null head pointer reads as an empty list.
  MorvidHostBreakpoint** head = Core().host.breakpointListHead.load();
  return head != nullptr ? *head : nullptr;
}

// Calls fn(record) for every record of the host's list, in order.
template <typename Fn>
void ForEachRecord(Fn&& fn) {
  for (MorvidHostBreakpoint* record = FirstRecord(); record != nullptr; record = record->next) fn(record);
}

void RaiseUserCount() { ++g_userCount; }
void LowerUserCount() {
  if (g_userCount > 0) --g_userCount;
}

// Gives the address's slot back; the user count drops only when a slot was
// actually held, so repeated removals cannot steal another breakpoint's grant.
void ReleaseUserSlot(uint32_t address) {
  if (SlotFree(address)) LowerUserCount();
}

void ShowLimitWarning() {
  platform::ShowMessageBox(nullptr, "Break point number over than 4, please check...", "BP Warning",
                           platform::kBoxIconWarning | platform::kBoxOk);
}

void SetWordBits(uint16_t* word, uint16_t set, uint16_t clear) {
  *word = static_cast<uint16_t>((*word & ~clear) | set);
}

bool InInstalledSet(const MorvidHostBreakpoint* record) {
  for (const MorvidHostBreakpoint* entry : g_installed) {
    if (entry == record) return true;
  }
  return false;
}

// Takes the first empty place; when all kInstalledCapacity places are held, the record is not
// remembered.
void AddInstalled(MorvidHostBreakpoint* record) {
  for (MorvidHostBreakpoint*& entry : g_installed) {
    if (entry == nullptr) {
      entry = record;
      return;
    }
  }
}

// Clears every place that holds the record, so no duplicate entry remains.
void RemoveInstalled(const MorvidHostBreakpoint* record) {
  for (MorvidHostBreakpoint*& entry : g_installed) {
    if (entry == record) entry = nullptr;
  }
}

void FinishHostCall() {
  NotifyTermination();
  platform::UpdateHostWindow(Core().host.window.load());
}

}  // namespace

MorvidHostBreakpoint* CurrentBreakpoint() { return g_current; }
void SetCurrentBreakpoint(MorvidHostBreakpoint* record) { g_current = record; }
uint32_t ConditionalCount() { return g_enabledByKind[1] + g_enabledByKind[2]; }
uint16_t UserBreakpointCount() { return g_userCount; }

// Frees every slot and installed place and zeroes the user count, without any ICE call.
uint32_t SlotReset() {
  g_slots.fill(SlotEntry{});
  g_installed.fill(nullptr);
  g_userCount = 0;
  return 0;
}

// Takes the first free entry and then runs an arming pass over all enabled execution records. It
// returns true once the slot is taken, whatever that pass reports, and false when all kSlotCount
// entries are held. It does not check whether the address already holds an entry.
bool SlotAllocate(uint32_t address) {
  for (size_t i = 0; i < g_slots.size(); ++i) {
    if (g_slots[i].slot == kSlotNone && g_slots[i].address == kSlotFreeAddress) {
      g_slots[i].slot = static_cast<uint8_t>(i);
      g_slots[i].address = address;
      InstallBreakpoints(true, address);
      return true;
    }
  }
  return false;
}

// Frees only the first entry holding the address and returns false when none does. The disarm pass
// run beforehand covers every installed, enabled execution record, not only those at this address.
bool SlotFree(uint32_t address) {
  for (SlotEntry& entry : g_slots) {
    if (entry.address != address) continue;
    InstallBreakpoints(false, address);
    // Whatever is still recorded as armed at this address was left alone
    // (conditional breakpoints keep the ICE untouched) or its disarm was
    // refused: disarm it directly and forget it either way. The host may
    // free the record once its breakpoint is gone, and the slot is reused.
    bool armed = false;
    for (MorvidHostBreakpoint*& installed : g_installed) {
      if (installed != nullptr && installed->address == address) {
        installed = nullptr;
        armed = true;
      }
    }
    if (armed) IceLink().SetBreakpoint(address, entry.slot, 0);
    entry = SlotEntry{};
    return true;
  }
  return false;
}

// Drops the address's entry without an ICE call and without touching the user count or the
// installed set.
void SlotForget(uint32_t address) {
  for (SlotEntry& entry : g_slots) {
    if (entry.address == address) {
      entry = SlotEntry{};
      return;
    }
  }
}

// Returns kSlotNone for an address that holds no slot.
uint8_t SlotLookup(uint32_t address) {
  for (const SlotEntry& entry : g_slots) {
    if (entry.address == address) return entry.slot;
  }
  return kSlotNone;
}

// Returns 1 on success, and 0 either when the address holds no slot (logged) or when the ICE
// answers nonzero (beep, plus error text naming the record's number).
int SetHwBreakpoint(bool arm, MorvidHostBreakpoint* record) {
  const uint32_t address = record->address;
  const uint8_t slot = SlotLookup(address);
  if (slot == kSlotNone) {
    HostPrint("bp 0x%x does not exits in tbl\r\n", address);
    return 0;
  }
  if (IceLink().SetBreakpoint(address, slot, arm ? 1 : 0) != 0) {
    platform::MessageBeep(platform::kBoxOk);
    char text[96];
    std::snprintf(text, sizeof text, "Set BP%d Address:0x%x invalid.\n", static_cast<int>(record->number), address);
    HostError(text);
    return 0;
  }
  return 1;
}

void RecountBreakpoints() {
  g_enabledByKind.fill(0);
  ForEachRecord([](MorvidHostBreakpoint* record) {
    const uint32_t kind = KindOf(record);
    if (IsEnabled(record) && kind < g_enabledByKind.size()) ++g_enabledByKind[kind];
  });
}

// Recounts first; while any conditional breakpoint is enabled it returns 1 without touching the
// ICE. Otherwise it arms each enabled kind 0 record not yet installed, or disarms each installed
// one. The first failing ICE call returns 0, so earlier records keep their change and later ones
// are left as they were.
int InstallBreakpoints(bool arm, uint32_t key) {
  RecountBreakpoints();
  if (ConditionalCount() != 0) return 1;
  for (MorvidHostBreakpoint* record = FirstRecord(); record != nullptr; record = record->next) {
    if (!IsEnabled(record) || KindOf(record) != 0) continue;
    // The key is tested first: a run-to address on an armed breakpoint uses it.
    if (record->address == key) g_current = record;
    // When arming, records already installed are skipped; when disarming, records never installed
    // are skipped.
    if (InInstalledSet(record) == arm) continue;
    if (SetHwBreakpoint(arm, record) == 0) return 0;
    if (arm) {
      AddInstalled(record);
    } else {
      RemoveInstalled(record);
    }
  }
  return 1;
}

bool ExecBreakpointAt(uint32_t address) {
  for (MorvidHostBreakpoint* record = FirstRecord(); record != nullptr; record = record->next) {
    if (IsEnabled(record) && KindOf(record) == 0 && record->address == address) return true;
  }
  return false;
}

// Only the first enabled execution record at the address counts. For example, with hitCount 3 the
// call returns 0 twice while counting down to 1, then returns 1 on the third hit. If the record
// has a command line, that last hit hands it to HostService and returns 0 instead. A result of 2
// means no such record exists.
int CheckBreakpointHit(uint32_t address) {
  for (MorvidHostBreakpoint* record = FirstRecord(); record != nullptr; record = record->next) {
    if (!IsEnabled(record) || KindOf(record) != 0 || record->address != address) continue;
    if (record->hitCount == 1) {
      if (record->commandLine != nullptr) {
        HostService(kServiceCommandLine, record->commandLine);
        return 0;
      }
      return 1;
    }
    --record->hitCount;
    return 0;
  }
  return 2;
}

// Codes 5 and 6 work on the whole list and need no attribute word. Every other code needs one at
// *address and returns 0x80000000 without it, skipping FinishHostCall. The result is the attribute
// bits for codes 1 and 7, the number of records visited for 5 and 6, and 0 otherwise.
uint32_t BpInfo(uint16_t code, uint32_t* address) {
  uint16_t* word = nullptr;
  if (code != 5 && code != 6) {
    word = address != nullptr ? Cache().AttributePointer(*address) : nullptr;
    if (word == nullptr) return 0x80000000u;
  }
  const uint32_t at = address != nullptr ? *address : 0;
  uint32_t count = 0;
  switch (code) {
    case 1:
    case 7:
      count = *word & (kAttrBreakEnabled | kAttrBreakReported | kAttrBreakDisabled);
      break;
    case 5:
      // Marks each enabled execution breakpoint disabled in its attribute word and frees its slot,
      // but leaves the record's own enabled flag set.
      ForEachRecord([&count](MorvidHostBreakpoint* record) {
        if (!IsEnabled(record) || KindOf(record) != 0) return;
        ++count;
        uint16_t* own = Cache().AttributePointer(record->address);
        if (own != nullptr && (*own & kAttrBreakEnabled) != 0) {
          SetWordBits(own, kAttrBreakDisabled, kAttrBreakEnabled);
          ReleaseUserSlot(record->address);
        }
      });
      break;
    case 6:
      // Removes every execution breakpoint: clears both attribute bits, frees the slot and clears
      // the record's flag; the count includes records that were already disabled.
      ForEachRecord([&count](MorvidHostBreakpoint* record) {
        if (KindOf(record) != 0) return;
        ++count;
        if (uint16_t* own = Cache().AttributePointer(record->address)) {
          SetWordBits(own, 0, kAttrBreakEnabled | kAttrBreakDisabled);
        }
        ReleaseUserSlot(record->address);
        SetEnabled(record, false);
      });
      break;
    case 8:
      // Enable acts only when the word shows disabled. At the limit, every record at the address
      // is flagged off and the warning is shown. Otherwise only the first disabled record there
      // gets a slot and is enabled, and nothing changes if no slot is free.
      if ((*word & kAttrBreakDisabled) == 0) break;
      if (g_userCount >= kUserBreakpointLimit) {
        ForEachRecord([at](MorvidHostBreakpoint* record) {
          if (record->address == at) SetEnabled(record, false);
        });
        SetWordBits(word, kAttrBreakDisabled, kAttrBreakEnabled);
        ShowLimitWarning();
        break;
      }
      for (MorvidHostBreakpoint* record = FirstRecord(); record != nullptr; record = record->next) {
        if (record->address != at || IsEnabled(record)) continue;
        if (SlotAllocate(at)) {
          RaiseUserCount();
          SetEnabled(record, true);
          SetWordBits(word, kAttrBreakEnabled, kAttrBreakDisabled);
        }
        break;
      }
      break;
    case 9:
      // Disable: for each enabled record at the address, this frees the slot, clears the record's
      // flag and marks the word disabled.
      if ((*word & kAttrBreakEnabled) == 0) break;
      ForEachRecord([at, word](MorvidHostBreakpoint* record) {
        if (record->address != at || !IsEnabled(record)) return;
        ReleaseUserSlot(at);
        SetEnabled(record, false);
        SetWordBits(word, kAttrBreakDisabled, kAttrBreakEnabled);
      });
      break;
    case 10:
      // Remove: every record at the address, enabled or not, is flagged off, and both attribute
      // bits are cleared.
      ForEachRecord([at, word](MorvidHostBreakpoint* record) {
        if (record->address != at) return;
        ReleaseUserSlot(at);
        SetEnabled(record, false);
        SetWordBits(word, 0, kAttrBreakEnabled | kAttrBreakDisabled);
      });
      break;
    case 11:
      // For an enabled record at the address: at the limit, the record is flagged off and the word
      // cleared; otherwise it takes a slot and the word shows enabled.
      ForEachRecord([at, word](MorvidHostBreakpoint* record) {
        if (record->address != at || !IsEnabled(record)) return;
        if (g_userCount >= kUserBreakpointLimit) {
          SetEnabled(record, false);
          SetWordBits(word, 0, kAttrBreakEnabled | kAttrBreakDisabled);
          ShowLimitWarning();
          return;
        }
        if (SlotAllocate(at)) {
          RaiseUserCount();
          SetWordBits(word, kAttrBreakEnabled, kAttrBreakDisabled);
        }
      });
      break;
    default:
      break;
  }
  FinishHostCall();
  return count;
}

// As in BpInfo, code 5 needs no attribute word, and the other codes return nullptr without one.
// Codes 1 and 4 copy the record's enabled flag into the word, 2 removes the breakpoint at
// *address, and 5 returns nullptr for a kind 2 record. In every other case the given record is
// returned after FinishHostCall.
MorvidHostBreakpoint* BreakFunc(uint16_t code, uint32_t* address, MorvidHostBreakpoint* breakpoint) {
  uint16_t* word = nullptr;
  if (code != 5) {
    word = address != nullptr ? Cache().AttributePointer(*address) : nullptr;
    if (word == nullptr) return nullptr;
  }
  switch (code) {
    case 1:
    case 4:
      if (breakpoint == nullptr) break;
      if (IsEnabled(breakpoint)) {
        SetWordBits(word, kAttrBreakEnabled, kAttrBreakDisabled);
      } else {
        SetWordBits(word, kAttrBreakDisabled, kAttrBreakEnabled);
      }
      break;
    case 2:
      ReleaseUserSlot(*address);
      if (breakpoint != nullptr) SetEnabled(breakpoint, false);
      SetWordBits(word, 0, kAttrBreakEnabled | kAttrBreakDisabled);
      break;
    case 5:
      if (breakpoint != nullptr && KindOf(breakpoint) == 2) return nullptr;
      break;
    default:
      break;
  }
  FinishHostCall();
  return breakpoint;
}

}  // namespace morvid
