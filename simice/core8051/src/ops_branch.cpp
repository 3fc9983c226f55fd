// Program branching: jumps, calls, returns and the conditional branches.
// Every handler runs with the PC already past its instruction, which is the
// base of relative offsets and of the 2 KB page of AJMP/ACALL.
#include "ops.h"

namespace morvid::core8051 {
namespace {

// AJMP/ACALL target: the high five bits of the next PC, the opcode's top
// three bits, then the operand byte.
std::uint16_t absoluteTarget(std::uint16_t nextPc, std::uint8_t op, std::uint8_t low) {
  return static_cast<std::uint16_t>((nextPc & 0xF800u) | ((op & 0xE0u) << 3) | low);
}

void pushPc(Cpu8051& c, std::uint16_t pc) {
  Ops::push(c, static_cast<std::uint8_t>(pc));
  Ops::push(c, static_cast<std::uint8_t>(pc >> 8));
}

std::uint16_t popPc(Cpu8051& c) {
  const std::uint8_t high = Ops::pop(c);
  const std::uint8_t low = Ops::pop(c);
  return static_cast<std::uint16_t>((high << 8) | low);
}

// CJNE: CY = first < second (unsigned), branch when they differ.
void compareAndJump(Cpu8051& c, std::uint8_t first, std::uint8_t second, std::uint8_t rel) {
  Ops::setCarry(c, first < second);
  if (first != second) Ops::relativeJump(c, rel);
}

}  // namespace

void Ops::ajmp(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  c.pc_ = absoluteTarget(c.pc_, op, b1);
}
void Ops::ljmp(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  c.pc_ = static_cast<std::uint16_t>((b1 << 8) | b2);
}
void Ops::sjmp(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { relativeJump(c, b1); }
void Ops::jmp_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  c.pc_ = static_cast<std::uint16_t>(dptr(c) + acc(c));
}

void Ops::acall(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  pushPc(c, c.pc_);
  c.pc_ = absoluteTarget(c.pc_, op, b1);
}
void Ops::lcall(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  pushPc(c, c.pc_);
  c.pc_ = static_cast<std::uint16_t>((b1 << 8) | b2);
}
void Ops::ret(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { c.pc_ = popPc(c); }
void Ops::reti(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  c.pc_ = popPc(c);
  returnFromInterrupt(c);
}

void Ops::jz(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (acc(c) == 0) relativeJump(c, b1);
}
void Ops::jnz(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (acc(c) != 0) relativeJump(c, b1);
}
void Ops::jc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (carry(c)) relativeJump(c, b1);
}
void Ops::jnc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  if (!carry(c)) relativeJump(c, b1);
}
void Ops::jb(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (readBit(c, b1)) relativeJump(c, b2);
}
void Ops::jnb(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (!readBit(c, b1)) relativeJump(c, b2);
}
// Jump and clear the bit when it is set.
void Ops::jbc(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  if (readBit(c, b1)) {
    writeBit(c, b1, false);
    relativeJump(c, b2);
  }
}

void Ops::cjne_a_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  compareAndJump(c, acc(c), b1, b2);
}
void Ops::cjne_a_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  compareAndJump(c, acc(c), readDirect(c, b1), b2);
}
void Ops::cjne_ind_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t b2) {
  compareAndJump(c, atRi(c, op), b1, b2);
}
void Ops::cjne_reg_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t b2) {
  compareAndJump(c, rn(c, op), b1, b2);
}

void Ops::djnz_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  const std::uint8_t value = static_cast<std::uint8_t>(readDirect(c, b1) - 1);
  writeDirect(c, b1, value);
  if (value != 0) relativeJump(c, b2);
}
void Ops::djnz_reg(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  std::uint8_t& r = rn(c, op);
  --r;
  if (r != 0) relativeJump(c, b1);
}

}  // namespace morvid::core8051
