// Data transfer instructions: MOV, MOVC, MOVX, PUSH, POP, XCH, XCHD.
#include "ops.h"

namespace morvid::core8051 {
namespace {

// External data address of MOVX @Ri: P2 latch gives the high byte.
std::uint16_t PagedAddress(Cpu8051& c, std::uint8_t op) {
  // op & 1 takes R0 or R1 from the opcode's low bit. P2=0x12 with R1=0x34 gives 0x1234.
  return static_cast<std::uint16_t>((Ops::P2(c) << 8) | Ops::Rn(c, op & 1u));
}

}  // namespace

// Nothing changes here; the PC has already moved past the instruction before the handler runs.
void Ops::nop(Cpu8051&, std::uint8_t, std::uint8_t, std::uint8_t) {}

// The MOV A forms differ only in their source: operand byte b1, ReadDirect, AtRi or Rn.
void Ops::mov_a_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { Acc(c) = b1; }
void Ops::mov_a_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { Acc(c) = ReadDirect(c, b1); }
void Ops::mov_a_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { Acc(c) = AtRi(c, op); }
void Ops::mov_a_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { Acc(c) = Rn(c, op); }

void Ops::mov_dir_a(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { WriteDirect(c, b1, Acc(c)); }
void Ops::mov_dir_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) { WriteDirect(c, b1, b2); }
// Encoded source first, destination second.
void Ops::mov_dir_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  // Operand bytes 0x30,0x40 copy the byte at direct address 0x30 into 0x40.
  WriteDirect(c, b2, ReadDirect(c, b1));
}
void Ops::mov_dir_ind(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  WriteDirect(c, b1, AtRi(c, op));
}
void Ops::mov_dir_reg(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  WriteDirect(c, b1, Rn(c, op));
}

// AtRi and Rn return writable references, so these stores go straight into the selected cell.
void Ops::mov_ind_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { AtRi(c, op) = Acc(c); }
void Ops::mov_ind_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) { AtRi(c, op) = b1; }
void Ops::mov_ind_dir(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  AtRi(c, op) = ReadDirect(c, b1);
}

void Ops::mov_reg_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { Rn(c, op) = Acc(c); }
void Ops::mov_reg_imm(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) { Rn(c, op) = b1; }
void Ops::mov_reg_dir(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t) {
  Rn(c, op) = ReadDirect(c, b1);
}

void Ops::mov_dptr_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {
  // b1 is the high byte, so operands 0x12,0x34 give DPTR 0x1234.
  SetDptr(c, static_cast<std::uint16_t>((b1 << 8) | b2));
}

// The PC already addresses the next instruction, which is the base here.
void Ops::movc_a_pc(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  // The sum wraps within 16 bits: PC 0xFFFE plus A=0x05 reads code at 0x0003.
  Acc(c) = Code(c, static_cast<std::uint16_t>(c.pc_ + Acc(c)));
}
void Ops::movc_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  // The same 16-bit wrap applies: DPTR 0xFFFF plus A=0x01 reads address 0x0000.
  Acc(c) = Code(c, static_cast<std::uint16_t>(Dptr(c) + Acc(c)));
}

// Xdata is indexed by the full 16-bit DPTR.
void Ops::movx_a_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { Acc(c) = Xdata(c)[Dptr(c)]; }
void Ops::movx_a_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  Acc(c) = Xdata(c)[PagedAddress(c, op)];
}
void Ops::movx_dptr_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { Xdata(c)[Dptr(c)] = Acc(c); }
void Ops::movx_ind_a(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  Xdata(c)[PagedAddress(c, op)] = Acc(c);
}

// SP is incremented before the direct byte is read, so PUSH SP stores the
// incremented value.
void Ops::push(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  // SpReg is a reference, so the increment changes SP itself. Being a byte, it wraps from 0xFF to
  // 0x00, and the value then lands in iram_[0].
  std::uint8_t& sp = SpReg(c);
  ++sp;
  c.iram_[sp] = ReadDirect(c, b1);
}
void Ops::pop(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  // The byte is popped before the write, so the destination is written once with the popped value.
  const std::uint8_t value = Ops::Pop(c);
  WriteDirect(c, b1, value);
}

void Ops::xch_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  // The old byte is saved before WriteDirect overwrites it. A=0x11 with 0x22 at the address ends
  // with A=0x22 and 0x11 stored there.
  const std::uint8_t value = ReadDirect(c, b1);
  WriteDirect(c, b1, Acc(c));
  Acc(c) = value;
}
void Ops::xch_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  // Holding a reference lets the cell be read and then overwritten in place.
  std::uint8_t& cell = AtRi(c, op);
  const std::uint8_t value = cell;
  cell = Acc(c);
  Acc(c) = value;
}
void Ops::xch_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  std::uint8_t& cell = Rn(c, op);
  const std::uint8_t value = cell;
  cell = Acc(c);
  Acc(c) = value;
}
// Exchanges only the low nibbles of A and @Ri.
void Ops::xchd(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {
  std::uint8_t& cell = AtRi(c, op);
  std::uint8_t& a = Acc(c);
  // The low nibble of the cell is saved before the cell changes. A=0x12 with @Ri=0x34 gives A=0x14
  // and @Ri=0x32.
  const std::uint8_t cellLow = cell & 0x0Fu;
  cell = static_cast<std::uint8_t>((cell & 0xF0u) | (a & 0x0Fu));
  a = static_cast<std::uint8_t>((a & 0xF0u) | cellLow);
}

}  // namespace morvid::core8051
