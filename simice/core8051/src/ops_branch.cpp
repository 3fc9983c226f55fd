// Program branching: jumps, calls, returns and the conditional branches.
// Every handler runs with the PC already past its instruction, which is the
// base of relative offsets and of the 2 KB page of AJMP/ACALL.
#include "ops.h"

namespace morvid::core8051 {
namespace {

// AJMP/ACALL target: the high five bits of the next PC, the opcode's top
// three bits, then the operand byte.
std::uint16_t AbsoluteTarget(std::uint16_t nextPc, std::uint8_t op, std::uint8_t low) {
  return static_cast<std::uint16_t>((nextPc & 0xF800u) | ((op & 0xE0u) << 3) | low);
}

void PushPc(Cpu8051& c, std::uint16_t pc) {
  Ops::Push(c, static_cast<std::uint8_t>(pc));
  Ops::Push(c, static_cast<std::uint8_t>(pc >> 8));
}

std::uint16_t PopPc(Cpu8051& c) {
  const std::uint8_t high = Ops::Pop(c);
  const std::uint8_t low = Ops::Pop(c);
  return static_cast<std::uint16_t>((high << 8) | low);
}

// CJNE: CY = first < second (unsigned), branch when they differ.
void CompareAndJump(Cpu8051& c, std::uint8_t first, std::uint8_t second, std::uint8_t rel) {
  Ops::SetCarry(c, first < second);
  if (first != second) Ops::RelativeJump(c, rel);
}

}  // namespace

void Ops::ajmp(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  c.pc_ = AbsoluteTarget(c.pc_, op, b1);
}
void Ops::ljmp(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  c.pc_ = static_cast<std::uint16_t>((b1 << 8) | b2);
}
void Ops::sjmp(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { RelativeJump(c, b1); }
void Ops::jmp_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  c.pc_ = static_cast<std::uint16_t>(Dptr(c) + Acc(c));
}

void Ops::acall(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  PushPc(c, c.pc_);
  c.pc_ = AbsoluteTarget(c.pc_, op, b1);
}
void Ops::lcall(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  PushPc(c, c.pc_);
  c.pc_ = static_cast<std::uint16_t>((b1 << 8) | b2);
}
void Ops::ret(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { c.pc_ = PopPc(c); }
void Ops::reti(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  c.pc_ = PopPc(c);
  ReturnFromInterrupt(c);
}

void Ops::jz(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (Acc(c) == 0) RelativeJump(c, b1);
}
void Ops::jnz(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (Acc(c) != 0) RelativeJump(c, b1);
}
void Ops::jc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (Carry(c)) RelativeJump(c, b1);
}
void Ops::jnc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (!Carry(c)) RelativeJump(c, b1);
}
void Ops::jb(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (ReadBit(c, b1)) RelativeJump(c, b2);
}
void Ops::jnb(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (!ReadBit(c, b1)) RelativeJump(c, b2);
}
// Jump and clear the bit when it is set.
void Ops::jbc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (ReadBit(c, b1)) {
    WriteBit(c, b1, false);
    RelativeJump(c, b2);
  }
}

void Ops::cjne_a_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  CompareAndJump(c, Acc(c), b1, b2);
}
void Ops::cjne_a_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  CompareAndJump(c, Acc(c), ReadDirect(c, b1), b2);
}
void Ops::cjne_ind_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t b2) {
  CompareAndJump(c, AtRi(c, op), b1, b2);
}
void Ops::cjne_reg_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t b2) {
  CompareAndJump(c, Rn(c, op), b1, b2);
}

void Ops::djnz_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  const std::uint8_t value = static_cast<std::uint8_t>(ReadDirect(c, b1) - 1);
  WriteDirect(c, b1, value);
  if (value != 0) RelativeJump(c, b2);
}
void Ops::djnz_reg(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  std::uint8_t& r = Rn(c, op);
  --r;
  if (r != 0) RelativeJump(c, b1);
}

}  // namespace morvid::core8051
