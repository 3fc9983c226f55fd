// Arithmetic instructions: ADD, ADDC, SUBB, INC, DEC, MUL, DIV, DA.
#include "ops.h"

namespace morvid::core8051 {
namespace {

constexpr std::uint8_t kArithFlags = psw::CY | psw::AC | psw::OV;

// A + operand + carryIn with CY (carry out of bit 7), AC (carry out of
// bit 3) and OV (carry into bit 7 differs from carry out of bit 7).
void AddTo(Cpu8051& c, std::uint8_t operand, unsigned carryIn) {
  std::uint8_t& a = Ops::Acc(c);
  const unsigned sum = a + operand + carryIn;
  const unsigned low = (a & 0x0Fu) + (operand & 0x0Fu) + carryIn;
  const unsigned carry6 = ((a & 0x7Fu) + (operand & 0x7Fu) + carryIn) >> 7;
  const unsigned carry7 = sum >> 8;
  std::uint8_t flags = 0;
  if (carry7) flags |= psw::CY;
  if (low > 0x0F) flags |= psw::AC;
  if (carry6 ^ carry7) flags |= psw::OV;
  std::uint8_t& p = Ops::PswRaw(c);
  p = static_cast<std::uint8_t>((p & ~kArithFlags) | flags);
  a = static_cast<std::uint8_t>(sum);
}

// A - operand - CY with CY (borrow into bit 7), AC (borrow into bit 3) and
// OV (signed overflow).
void subtractFrom(Cpu8051& c, std::uint8_t operand) {
  std::uint8_t& a = Ops::Acc(c);
  const unsigned borrowIn = Ops::Carry(c) ? 1u : 0u;
  const unsigned diff = a - operand - borrowIn;
  const std::uint8_t result = static_cast<std::uint8_t>(diff);
  std::uint8_t flags = 0;
  if (a < operand + borrowIn) flags |= psw::CY;
  if ((a & 0x0Fu) < (operand & 0x0Fu) + borrowIn) flags |= psw::AC;
  if (((a ^ operand) & (a ^ result) & 0x80u) != 0) flags |= psw::OV;
  std::uint8_t& p = Ops::PswRaw(c);
  p = static_cast<std::uint8_t>((p & ~kArithFlags) | flags);
  a = result;
}

unsigned CarryBit(const Cpu8051& c) { return Ops::Carry(c) ? 1u : 0u; }

}  // namespace

void Ops::add_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { AddTo(c, b1, 0); }
void Ops::add_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { AddTo(c, ReadDirect(c, b1), 0); }
void Ops::add_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { AddTo(c, AtRi(c, op), 0); }
void Ops::add_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { AddTo(c, Rn(c, op), 0); }

void Ops::addc_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { AddTo(c, b1, CarryBit(c)); }
void Ops::addc_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  AddTo(c, ReadDirect(c, b1), CarryBit(c));
}
void Ops::addc_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { AddTo(c, AtRi(c, op), CarryBit(c)); }
void Ops::addc_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { AddTo(c, Rn(c, op), CarryBit(c)); }

void Ops::subb_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { subtractFrom(c, b1); }
void Ops::subb_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { subtractFrom(c, ReadDirect(c, b1)); }
void Ops::subb_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { subtractFrom(c, AtRi(c, op)); }
void Ops::subb_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { subtractFrom(c, Rn(c, op)); }

void Ops::inc_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { ++Acc(c); }
void Ops::inc_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  WriteDirect(c, b1, static_cast<std::uint8_t>(ReadDirect(c, b1) + 1));
}
void Ops::inc_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { ++AtRi(c, op); }
void Ops::inc_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { ++Rn(c, op); }
void Ops::inc_dptr(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  SetDptr(c, static_cast<std::uint16_t>(Dptr(c) + 1));
}

void Ops::dec_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { --Acc(c); }
void Ops::dec_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  WriteDirect(c, b1, static_cast<std::uint8_t>(ReadDirect(c, b1) - 1));
}
void Ops::dec_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { --AtRi(c, op); }
void Ops::dec_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) { --Rn(c, op); }

// B:A = A * B; CY cleared, OV set when the product exceeds 0xFF.
void Ops::mul_ab(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const unsigned product = static_cast<unsigned>(Acc(c)) * BReg(c);
  Acc(c) = static_cast<std::uint8_t>(product);
  BReg(c) = static_cast<std::uint8_t>(product >> 8);
  std::uint8_t& p = PswRaw(c);
  p = static_cast<std::uint8_t>((p & ~(psw::CY | psw::OV)) | (product > 0xFF ? psw::OV : 0));
}

// A = A / B, B = remainder; CY cleared. Division by zero sets OV and leaves
// A and B as they were.
void Ops::div_ab(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  std::uint8_t& p = PswRaw(c);
  const std::uint8_t divisor = BReg(c);
  if (divisor == 0) {
    p = static_cast<std::uint8_t>((p & ~psw::CY) | psw::OV);
    return;
  }
  const std::uint8_t dividend = Acc(c);
  Acc(c) = static_cast<std::uint8_t>(dividend / divisor);
  BReg(c) = static_cast<std::uint8_t>(dividend % divisor);
  p = static_cast<std::uint8_t>(p & ~(psw::CY | psw::OV));
}

// Decimal adjust after a BCD addition. CY is only ever set, never cleared;
// AC and OV are unchanged.
void Ops::da_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  std::uint8_t& p = PswRaw(c);
  unsigned value = Acc(c);
  if ((value & 0x0Fu) > 9 || (p & psw::AC) != 0) {
    value += 0x06;
    if (value > 0xFF) p |= psw::CY;
    value &= 0xFFu;
  }
  if ((value & 0xF0u) > 0x90 || (p & psw::CY) != 0) {
    value += 0x60;
    if (value > 0xFF) p |= psw::CY;
    value &= 0xFFu;
  }
  Acc(c) = static_cast<std::uint8_t>(value);
}

}  // namespace morvid::core8051
