// Register access: the register block that mirrors the target, AG_RegAcc and
// AG_AllReg, and the refresh and write-back the run loop and pane use.
#pragma once
#include <cstdint>

namespace morvid {

#pragma pack(push, 1)
// The 42-byte register block.
struct RegisterBlock {
  uint8_t r[8];            // 0: R0-R7 of the bank PSW selects
  uint8_t carried8[8];     // 8
  uint32_t pc;             // 16: program counter, 0xFF in bits 24-31
  uint8_t sp;              // 20
  uint8_t psw;             // 21
  uint8_t b;               // 22
  uint8_t acc;             // 23
  uint8_t dpl;             // 24
  uint8_t dph;             // 25
  uint8_t carried26[16];   // 26
};
#pragma pack(pop)
static_assert(sizeof(RegisterBlock) == 42, "register block layout");

// Register numbers of AG_RegAcc.
enum : uint32_t { kRegAcc = 0x14, kRegDptr = 0x18, kRegPc = 0x500 };

uint32_t RegAcc(uint16_t code, uint32_t number, void* value);
uint32_t AllReg(uint16_t code);

RegisterBlock& Registers();
uint32_t LastPc();
void SetLastPc(uint32_t pc);

// (PC AND 0xFFFF) OR 0xFF000000 from the ICE; the PC word kept so far when
// the read fails, which is reported: as a lost link, or with
// kPcUnreadableText when the ICE refused the read.
uint32_t ReadPc();
constexpr char kPcUnreadableText[] = "The ICE did not report the program counter; the PC shown is the last one known.";
// Reads the target's registers unless they are valid or the target runs.
// False when a read was needed and failed.
bool RefreshRegisters();
// Copies `source` into the block and writes it to the target. false when the
// transfer failed (a lost link has then ended debugging).
bool WriteRegisters(const RegisterBlock& source);
// The block no longer mirrors the target (it ran, or memory under R0-R7 changed).
void InvalidateRegisters();
// Refreshes unless the block is valid; false when terminated or the read failed.
bool RefreshBeforeEdit();
bool RegistersValid();

}  // namespace morvid
