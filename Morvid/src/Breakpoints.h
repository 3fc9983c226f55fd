// Breakpoints: the host's breakpoint list mapped onto the ICE's five hardware
// slots (four for the user, one for the run loop's run-to address), AG_BpInfo
// and AG_BreakFunc, and the hit decisions the run loop asks for.
//
// Used from the thread that runs the host's call (the run loop's thread
// during a go); nothing here is locked.
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

constexpr uint32_t kSlotCount = 5;
constexpr uint8_t kSlotNone = 255;
constexpr uint32_t kSlotFreeAddress = 0xFFFFFFFEu;
constexpr uint32_t kInstalledCapacity = 8;
constexpr uint16_t kUserBreakpointLimit = 4;

// Host record flags.
constexpr uint32_t kBreakpointKindMask = 0x0F;
constexpr uint32_t kBreakpointEnabled = 0x10;
// Attribute word bits.
constexpr uint16_t kAttrBreakEnabled = 0x08;
constexpr uint16_t kAttrBreakReported = 0x10;
constexpr uint16_t kAttrBreakDisabled = 0x40;

uint32_t BpInfo(uint16_t code, uint32_t* address);
MorvidHostBreakpoint* BreakFunc(uint16_t code, uint32_t* address, MorvidHostBreakpoint* breakpoint);

// Frees every slot and forgets what is armed; also resets the user count. 0.
uint32_t SlotReset();
// False when no slot was free.
bool SlotAllocate(uint32_t address);
// True when a slot held the address (and was freed). The address's hardware
// breakpoint is disarmed even while conditional breakpoints keep every other
// arming away from the ICE: a removed breakpoint must never stop the target.
bool SlotFree(uint32_t address);
// Marks the address's slot free without telling the ICE (the ICE is gone).
void SlotForget(uint32_t address);
uint8_t SlotLookup(uint32_t address);
// Arms (or disarms) every enabled execution breakpoint; 1, or 0 when the ICE
// refused one. A record at `key` becomes CurrentBreakpoint.
int InstallBreakpoints(bool arm, uint32_t key);
int SetHwBreakpoint(bool arm, MorvidHostBreakpoint* record);
bool ExecBreakpointAt(uint32_t address);
// 2 no breakpoint at the address; 1 stop; 0 go on (count lowered or command run).
int CheckBreakpointHit(uint32_t address);

MorvidHostBreakpoint* CurrentBreakpoint();
void SetCurrentBreakpoint(MorvidHostBreakpoint* record);
// Recounts the enabled breakpoints by kind, touching no hardware slot.
void RecountBreakpoints();
// Enabled breakpoints of kinds 1 and 2 seen by the last count.
uint32_t ConditionalCount();
uint16_t UserBreakpointCount();

}  // namespace morvid
