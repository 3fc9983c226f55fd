/*
 * Defines the register pane's group and item tables for the host and serves its read and write
 * calls from a module copy of the register block. A refresh request reads the target's registers
 * into that copy and publishes the PC, and the display requests that follow format each item from
 * the copy and set its changed and redraw flags. A write refreshes the copy, patches the one
 * edited item into it and writes the whole block back. Writes are refused while the target runs or
 * after termination.
 */
#include "RegisterPane.h"

#include <cstdio>
#include <cstring>

#include "CoreState.h"
#include "HostLink.h"
#include "Registers.h"
#include "TargetAddress.h"

namespace morvid {
namespace {

enum : uint16_t {
  kItemAcc = 0x10,
  kItemB = 0x11,
  kItemSp = 0x12,
  kItemDptr = 0x13,
  kItemPc = 0x14,
  kItemPsw = 0x100,
  kItemPswFirstField = 0x101,
  kItemPswLastField = 0x107,
  kItemEnd = 0x108,
};

struct PswField {
  uint8_t mask;
  uint8_t shift;
};
// Items 0x101-0x107: p, f1, ov, rs, f0, ac, cy.
constexpr PswField kPswFieldTable[] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x18, 3}, {0x20, 5}, {0x40, 6}, {0x80, 7}};

// The top four bits of a read request choose its kind: 0x80000000 >> 28 is 8, which is a refresh.
constexpr uint32_t kRequestKindShift = 28;
constexpr uint32_t kRequestRefresh = 0x8;
constexpr uint32_t kRequestNothing = 0x4;

MorvidRegisterGroup g_groups[2] = {{0, 1, "Regs"}, {0, 1, "Sys"}};

template <size_t N>
constexpr MorvidRegisterItem Item(uint8_t group, uint16_t number, const char (&name)[N], bool isPc = false,
                                  bool named = true) {
  // N counts the terminator, so a name holds at most 15 characters.
  static_assert(N <= 16, "register names fit the 16-byte field");
  MorvidRegisterItem item{};
  item.one = 1;
  item.group = group;
  item.number = number;
  for (size_t i = 0; i < N; ++i) item.name[i] = name[i];
  item.isPc = isPc ? 1 : 0;
  item.named = named ? 1 : 0;
  return item;
}

MorvidRegisterItem g_items[22] = {
    Item(0, 0, "r0"),     Item(0, 1, "r1"),        Item(0, 2, "r2"),      Item(0, 3, "r3"),
    Item(0, 4, "r4"),     Item(0, 5, "r5"),        Item(0, 6, "r6"),      Item(0, 7, "r7"),
    Item(1, kItemAcc, "a"), Item(1, kItemB, "b"),  Item(1, kItemSp, "sp"), Item(1, kItemDptr, "dptr"),
    Item(1, kItemPc, "PC  $", true), Item(1, kItemPsw, "psw"), Item(1, 0x101, "p"), Item(1, 0x102, "f1"),
    Item(1, 0x103, "ov"), Item(1, 0x104, "rs"),    Item(1, 0x105, "f0"),  Item(1, 0x106, "ac"),
    Item(1, 0x107, "cy"), Item(1, kItemEnd, "", false, false),
};

MorvidRegisterPaneDefinition g_definition = {2, 22, g_groups, g_items, &PaneRead, &PaneWrite};

RegisterBlock g_paneCopy{};

enum class Width { kByte, kWord, kPc, kField, kNone };

// The value an item shows and how it is formatted.
Width ValueOf(uint16_t number, uint32_t* value) {
  const RegisterBlock& copy = g_paneCopy;
  if (number <= 7) {
    *value = copy.r[number];
    return Width::kByte;
  }
  switch (number) {
    case kItemAcc: *value = copy.acc; return Width::kByte;
    case kItemB: *value = copy.b; return Width::kByte;
    case kItemSp: *value = copy.sp; return Width::kByte;
    // DPTR joins its halves: dph 0x12 and dpl 0x34 give 0x1234.
    case kItemDptr: *value = static_cast<uint32_t>(copy.dph) * 256 + copy.dpl; return Width::kWord;
    case kItemPc: *value = copy.pc; return Width::kPc;
    case kItemPsw: *value = copy.psw; return Width::kByte;
    default:
      break;
  }
  if (number >= kItemPswFirstField && number <= kItemPswLastField) {
    const PswField& field = kPswFieldTable[number - kItemPswFirstField];
    *value = static_cast<uint32_t>((copy.psw & field.mask) >> field.shift);
    return Width::kField;
  }
  *value = 0;
  return Width::kNone;
}

// Compares only the bits the text shows, so a PC of 0xFF001234 counts as equal to 0x1234.
bool SameShown(Width width, uint32_t a, uint32_t b) {
  switch (width) {
    case Width::kByte:
    case Width::kField:
      return (a & 0xFF) == (b & 0xFF);
    case Width::kWord:
    case Width::kPc:
      return (a & 0xFFFF) == (b & 0xFFFF);
    default:
      return a == b;
  }
}

void Display(MorvidRegisterItem* item) {
  item->redraw = 0;
  const uint16_t number = item->number;
  // Items 0x15 and 0x16 keep their text and flags; only redraw is cleared.
  if (number == 0x15 || number == 0x16) return;
  uint32_t value = 0;
  const Width width = ValueOf(number, &value);
  const uint32_t shown = item->lastValue;
  // The text is rewritten when the shown value changed or the item has no text yet.
  if (width != Width::kNone && (!SameShown(width, value, shown) || item->valueText[0] == '\0')) {
    switch (width) {
      case Width::kByte: std::snprintf(item->valueText, sizeof item->valueText, "0x%02x", value & 0xFF); break;
      case Width::kWord:
      case Width::kPc: std::snprintf(item->valueText, sizeof item->valueText, "0x%04x", value & 0xFFFF); break;
      case Width::kField:
        std::snprintf(item->valueText, sizeof item->valueText, "%d       ", static_cast<int>(value));
        break;
      case Width::kNone: break;
    }
    if (width == Width::kPc) item->redraw = 1;
  }
  // The PC is never marked changed; it is redrawn only when its text was rewritten.
  if (width == Width::kPc) {
    item->lastValue = value;
    item->changed = 0;
    return;
  }
  // A value that returns to what is shown clears the changed mark and redraws once; a new value
  // sets the mark and redraws.
  if (SameShown(width, value, shown)) {
    if (item->changed != 0) {
      item->changed = 0;
      item->redraw = 1;
    }
  } else {
    item->changed = 1;
    item->redraw = 1;
  }
  item->lastValue = value;
  item->cleared = 0;
}

bool StoreIntoPaneCopy(uint16_t number, const void* value) {
  const uint8_t byte = *static_cast<const uint8_t*>(value);
  RegisterBlock& copy = g_paneCopy;
  if (number <= 7) {
    copy.r[number] = byte;
    return true;
  }
  switch (number) {
    case kItemAcc: copy.acc = byte; return true;
    case kItemB: copy.b = byte; return true;
    case kItemSp: copy.sp = byte; return true;
    case kItemDptr: {
      const uint16_t word = *static_cast<const uint16_t*>(value);
      copy.dpl = static_cast<uint8_t>(word & 0xFF);
      copy.dph = static_cast<uint8_t>(word >> 8);
      return true;
    }
    case kItemPc:
      // Only the low 16 bits of the written PC are kept, placed in the code space.
      copy.pc = SpaceAddress(MORVID_SPACE_CODE, *static_cast<const uint32_t*>(value) & 0xFFFFu);
      return true;
    case kItemPsw: copy.psw = byte; return true;
    default:
      break;
  }
  if (number >= kItemPswFirstField && number <= kItemPswLastField) {
    const PswField& field = kPswFieldTable[number - kItemPswFirstField];
    // Writes only the field's bits by shifting and masking the byte: writing 5 to rs gives (5 <<
    // 3) & 0x18 = 0x08, so rs becomes 1.
    copy.psw = static_cast<uint8_t>((copy.psw & ~field.mask) | ((byte << field.shift) & field.mask));
    return true;
  }
  return false;
}

}  // namespace

MorvidRegisterPaneDefinition* RegisterPaneDefinition() { return &g_definition; }

void InstallRegisterPane() { HostService(kServiceRegisterPane, &g_definition); }

void PaneRead(MorvidRegisterItem* item, uint32_t request) {
  if (item == nullptr || Core().terminated.load()) return;
  switch (request >> kRequestKindShift) {
    case kRequestRefresh:
      // RefreshRegisters returns at once when the block is valid or the target runs, so the copy
      // then holds the block as last read.
      RefreshRegisters();
      std::memcpy(&g_paneCopy, &Registers(), sizeof g_paneCopy);
      // The host's PC slot may be absent; when present, it receives the refreshed PC.
      if (uint32_t* slot = Core().host.pcSlot.load()) *slot = g_paneCopy.pc;
      NotifyTermination();
      return;
    case kRequestNothing:
      return;
    default:
      Display(item);
      return;
  }
}

int32_t PaneWrite(MorvidRegisterItem* item, const void* value) {
  const CoreState& core = Core();
  if (item == nullptr || value == nullptr || core.terminated.load() || core.targetRunning.load()) return 0;
  uint32_t unused = 0;
  const uint16_t number = item->number;
  // Items with no value, such as the end item, cannot be edited.
  if (ValueOf(number, &unused) == Width::kNone) return 0;
  // Edit on top of the target's current registers and the driver's block,
  // not an older pane copy.
  if (!RefreshBeforeEdit()) return 0;
  std::memcpy(&g_paneCopy, &Registers(), sizeof g_paneCopy);
  // The value is read as a byte, a 16-bit word or a 32-bit word according to the item, so the host
  // must pass a value of that size.
  StoreIntoPaneCopy(number, value);
  WriteRegisters(g_paneCopy);
  NotifyTermination();
  return 1;
}

}  // namespace morvid
