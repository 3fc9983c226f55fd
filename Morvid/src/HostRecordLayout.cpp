// Compile-time checks of the host-visible records. The host reads these
// layouts byte for byte; in the product's data model (4-byte pointers) every
// size and offset below is the host's own.
#include <cstddef>

#include "Registers.h"
#include "morvid_records.h"

namespace morvid {

// The error field sits 4 bytes in, and the record ends 4 bytes after it.
static_assert(sizeof(MorvidMemAccRecord) == 8);
static_assert(offsetof(MorvidMemAccRecord, error) == 4);
static_assert(sizeof(MorvidSerialRecord) == 20);
static_assert(offsetof(MorvidSerialRecord, value3) == 16);
// The offsets of pc (16) and dph (25) fix where the host finds them inside the 42-byte block.
static_assert(sizeof(RegisterBlock) == 42);
static_assert(offsetof(RegisterBlock, pc) == 16);
static_assert(offsetof(RegisterBlock, dph) == 25);

// The 65-byte item packs fields at odd offsets: number spans 2 bytes, name 16 (5 to 21), valueText
// 32 (25 to 57), lastValue 4 (57 to 61) and cleared the last 4.
static_assert(sizeof(MorvidRegisterItem) == 65);
static_assert(offsetof(MorvidRegisterItem, number) == 3);
static_assert(offsetof(MorvidRegisterItem, name) == 5);
static_assert(offsetof(MorvidRegisterItem, isPc) == 21);
static_assert(offsetof(MorvidRegisterItem, named) == 22);
static_assert(offsetof(MorvidRegisterItem, changed) == 23);
static_assert(offsetof(MorvidRegisterItem, redraw) == 24);
static_assert(offsetof(MorvidRegisterItem, valueText) == 25);
static_assert(offsetof(MorvidRegisterItem, lastValue) == 57);
static_assert(offsetof(MorvidRegisterItem, cleared) == 61);

// The device name fields are 260 bytes apart in both records; the project record continues that
// step to selectedDevice (1040) and optionString (1300).
static_assert(offsetof(MorvidSetupRequest, deviceName1) == 520);
static_assert(offsetof(MorvidSetupRequest, deviceName2) == 780);
static_assert(offsetof(MorvidProjectRecord, deviceName1) == 520);
static_assert(offsetof(MorvidProjectRecord, deviceName2) == 780);
static_assert(offsetof(MorvidProjectRecord, selectedDevice) == 1040);
static_assert(offsetof(MorvidProjectRecord, optionString) == 1300);
static_assert(offsetof(MorvidProjectRecord, projectFolder) == 2584);

#if MORVID_PTR32
// These offsets hold only with 4-byte pointers, so they are checked only when MORVID_PTR32 is set.
// A menu entry is six 4-byte slots.
static_assert(sizeof(MorvidMenuEntry) == 24);
static_assert(offsetof(MorvidMenuEntry, text) == 4);
static_assert(offsetof(MorvidMenuEntry, handler) == 8);
static_assert(offsetof(MorvidMenuEntry, reserved1) == 12);
static_assert(offsetof(MorvidMenuEntry, reserved2) == 16);
static_assert(offsetof(MorvidMenuEntry, dialog) == 20);

// rect spans 16 bytes, from 12 to 28, between reserved and the two trailing slots.
static_assert(sizeof(MorvidDialogDescriptor) == 36);
static_assert(offsetof(MorvidDialogDescriptor, window) == 4);
static_assert(offsetof(MorvidDialogDescriptor, reserved) == 8);
static_assert(offsetof(MorvidDialogDescriptor, rect) == 12);
static_assert(offsetof(MorvidDialogDescriptor, update) == 28);
static_assert(offsetof(MorvidDialogDescriptor, kill) == 32);

// optionBuffer and projectPath sit 4 bytes apart, as does outputPath after projectFolder.
static_assert(offsetof(MorvidSetupRequest, deviceName) == 4);
static_assert(offsetof(MorvidSetupRequest, optionBuffer) == 20);
static_assert(offsetof(MorvidSetupRequest, projectPath) == 24);
static_assert(offsetof(MorvidProjectRecord, outputPath) == 2588);

// The four 4-byte slots from offset 8 hold groups, items, read and write.
static_assert(sizeof(MorvidRegisterPaneDefinition) == 24);
static_assert(offsetof(MorvidRegisterPaneDefinition, groups) == 8);
static_assert(offsetof(MorvidRegisterPaneDefinition, items) == 12);
static_assert(offsetof(MorvidRegisterPaneDefinition, read) == 16);
static_assert(offsetof(MorvidRegisterPaneDefinition, write) == 20);
static_assert(sizeof(MorvidRegisterGroup) == 6);
static_assert(offsetof(MorvidRegisterGroup, name) == 2);

// address spans 24 bytes, from 12 to 36, before number and hitCount.
static_assert(offsetof(MorvidHostBreakpoint, flags) == 8);
static_assert(offsetof(MorvidHostBreakpoint, address) == 12);
static_assert(offsetof(MorvidHostBreakpoint, number) == 36);
static_assert(offsetof(MorvidHostBreakpoint, hitCount) == 40);
static_assert(offsetof(MorvidHostBreakpoint, temporary) == 44);
static_assert(offsetof(MorvidHostBreakpoint, commandLine) == 52);

// Three records of 4-byte slots; in the program record, bytes sits between length and total.
static_assert(sizeof(MorvidProgress) == 20);
static_assert(offsetof(MorvidProgress, caption) == 16);
static_assert(sizeof(MorvidProgramRecord) == 16);
static_assert(offsetof(MorvidProgramRecord, length) == 4);
static_assert(offsetof(MorvidProgramRecord, bytes) == 8);
static_assert(offsetof(MorvidProgramRecord, total) == 12);
static_assert(sizeof(MorvidMemAttRecord) == 12);
static_assert(offsetof(MorvidMemAttRecord, result) == 4);
static_assert(offsetof(MorvidMemAttRecord, count) == 8);
#endif

}  // namespace morvid
