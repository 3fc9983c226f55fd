// Data transfer instructions: MOV, MOVC, MOVX, PUSH, POP, XCH, XCHD.
#include "ops.h"

namespace morvid::core8051 {
namespace {

// External data address of MOVX @Ri: P2 latch gives the high byte.
std::uint16_t pagedAddress(Cpu8051& c, std::uint8_t op) {
  return static_cast<std::uint16_t>((Ops::p2(c) << 8) | Ops::rn(c, op & 1u));
}

}  // namespace

void Ops::nop(Cpu8051&, std::uint8_t, std::uint8_t, std::uint8_t) {}

void Ops::mov_a_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { acc(c) = b1; }
void Ops::mov_a_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { acc(c) = readDirect(c, b1); }
void Ops::mov_a_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { acc(c) = atRi(c, op); }
void Ops::mov_a_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { acc(c) = rn(c, op); }

void Ops::mov_dir_a(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { writeDirect(c, b1, acc(c)); }
void Ops::mov_dir_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) { writeDirect(c, b1, b2); }
// Encoded source first, destination second.
void Ops::mov_dir_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  writeDirect(c, b2, readDirect(c, b1));
}
void Ops::mov_dir_ind(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  writeDirect(c, b1, atRi(c, op));
}
void Ops::mov_dir_reg(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  writeDirect(c, b1, rn(c, op));
}

void Ops::mov_ind_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { atRi(c, op) = acc(c); }
void Ops::mov_ind_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) { atRi(c, op) = b1; }
void Ops::mov_ind_dir(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  atRi(c, op) = readDirect(c, b1);
}

void Ops::mov_reg_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { rn(c, op) = acc(c); }
void Ops::mov_reg_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) { rn(c, op) = b1; }
void Ops::mov_reg_dir(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  rn(c, op) = readDirect(c, b1);
}

void Ops::mov_dptr_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  setDptr(c, static_cast<std::uint16_t>((b1 << 8) | b2));
}

// The PC already addresses the next instruction, which is the base here.
void Ops::movc_a_pc(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  acc(c) = code(c, static_cast<std::uint16_t>(c.pc_ + acc(c)));
}
void Ops::movc_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  acc(c) = code(c, static_cast<std::uint16_t>(dptr(c) + acc(c)));
}

void Ops::movx_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { acc(c) = xdata(c)[dptr(c)]; }
void Ops::movx_a_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  acc(c) = xdata(c)[pagedAddress(c, op)];
}
void Ops::movx_dptr_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { xdata(c)[dptr(c)] = acc(c); }
void Ops::movx_ind_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  xdata(c)[pagedAddress(c, op)] = acc(c);
}

// SP is incremented before the direct byte is read, so PUSH SP stores the
// incremented value.
void Ops::push(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  std::uint8_t& sp = spReg(c);
  ++sp;
  c.iram_[sp] = readDirect(c, b1);
}
void Ops::pop(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  const std::uint8_t value = Ops::pop(c);
  writeDirect(c, b1, value);
}

void Ops::xch_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  const std::uint8_t value = readDirect(c, b1);
  writeDirect(c, b1, acc(c));
  acc(c) = value;
}
void Ops::xch_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  std::uint8_t& cell = atRi(c, op);
  const std::uint8_t value = cell;
  cell = acc(c);
  acc(c) = value;
}
void Ops::xch_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  std::uint8_t& cell = rn(c, op);
  const std::uint8_t value = cell;
  cell = acc(c);
  acc(c) = value;
}
// Exchanges only the low nibbles of A and @Ri.
void Ops::xchd(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  std::uint8_t& cell = atRi(c, op);
  std::uint8_t& a = acc(c);
  const std::uint8_t cellLow = cell & 0x0Fu;
  cell = static_cast<std::uint8_t>((cell & 0xF0u) | (a & 0x0Fu));
  a = static_cast<std::uint8_t>((a & 0xF0u) | cellLow);
}

}  // namespace morvid::core8051
