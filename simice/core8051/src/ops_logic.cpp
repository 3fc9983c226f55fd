// Logic instructions on bytes: ANL, ORL, XRL, CLR A, CPL A, rotates, SWAP.
#include "ops.h"

namespace morvid::core8051 {
namespace {

// These are plain functions so their addresses can serve as template arguments to toAcc and
// toDirect. The cast truncates the int produced by promotion back to a byte.
std::uint8_t andOp(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x & y); }
std::uint8_t orOp(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x | y); }
std::uint8_t xorOp(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x ^ y); }

// A := A op operand, and direct := direct op operand (a read-modify-write of
// the direct byte, so ports use their latch).
template <std::uint8_t (*F)(std::uint8_t, std::uint8_t)>
void toAcc(Cpu8051& c, std::uint8_t operand) {
  // Acc returns a writable reference, so the combined value goes straight into A.
  Ops::Acc(c) = F(Ops::Acc(c), operand);
}
template <std::uint8_t (*F)(std::uint8_t, std::uint8_t)>
void toDirect(Cpu8051& c, std::uint8_t address, std::uint8_t operand) {
  // For the _dir_a forms the operand is A, read before the direct byte. ANL 0x30,A with A=0x0F and
  // 0xF5 at 0x30 leaves 0x05 there.
  Ops::WriteDirect(c, address, F(Ops::ReadDirect(c, address), operand));
}

}  // namespace

// Each use defines six handlers. _imm, _dir, _ind and _reg combine A with, in turn, operand byte
// b1, direct address b1, @Ri and Rn chosen from the opcode. _dir_a and _dir_imm store the result
// back at direct address b1.
#define MORVID_LOGIC_FAMILY(name, fn)                                                        \
  void Ops::name##_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {          \
    toAcc<fn>(c, b1);                                                                        \
  }                                                                                          \
  void Ops::name##_dir(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {          \
    toAcc<fn>(c, ReadDirect(c, b1));                                                         \
  }                                                                                          \
  void Ops::name##_ind(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {          \
    toAcc<fn>(c, AtRi(c, op));                                                               \
  }                                                                                          \
  void Ops::name##_reg(Cpu8051& c, std::uint8_t op, std::uint8_t, std::uint8_t) {          \
    toAcc<fn>(c, Rn(c, op));                                                                 \
  }                                                                                          \
  void Ops::name##_dir_a(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {        \
    toDirect<fn>(c, b1, Acc(c));                                                             \
  }                                                                                          \
  void Ops::name##_dir_imm(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t b2) {   \
    toDirect<fn>(c, b1, b2);                                                                 \
  }

// Each line yields the anl_*, orl_* and xrl_* handlers. The macro is undefined afterwards so that
// its name stays within this file.
MORVID_LOGIC_FAMILY(anl, andOp)
MORVID_LOGIC_FAMILY(orl, orOp)
MORVID_LOGIC_FAMILY(xrl, xorOp)

#undef MORVID_LOGIC_FAMILY

void Ops::clr_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { Acc(c) = 0; }
// ~ promotes A to int and sets the high bits, so the cast keeps only the low byte. 0x5A becomes
// 0xA5.
void Ops::cpl_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  Acc(c) = static_cast<std::uint8_t>(~Acc(c));
}

void Ops::rl_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const std::uint8_t a = Acc(c);
  // The bit shifted out of one end comes back in at the other, and the cast drops bit 8 of the
  // promoted shift. 0x81 becomes 0x03.
  Acc(c) = static_cast<std::uint8_t>((a << 1) | (a >> 7));
}
void Ops::rr_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const std::uint8_t a = Acc(c);
  // Bit 0 moves into bit 7, so 0x81 becomes 0xC0.
  Acc(c) = static_cast<std::uint8_t>((a >> 1) | (a << 7));
}
// Nine-bit rotates through CY.
void Ops::rlc_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const std::uint8_t a = Acc(c);
  // A is copied first so that CY is taken from the old bit 7 after the old CY has entered bit 0.
  // A=0x80 with CY=0 gives A=0x00 and CY=1.
  Acc(c) = static_cast<std::uint8_t>((a << 1) | (Carry(c) ? 1u : 0u));
  SetCarry(c, (a & 0x80u) != 0);
}
void Ops::rrc_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const std::uint8_t a = Acc(c);
  // The old CY enters bit 7 and the old bit 0 becomes CY. A=0x01 with CY=1 gives A=0x80 and CY=1.
  Acc(c) = static_cast<std::uint8_t>((a >> 1) | (Carry(c) ? 0x80u : 0u));
  SetCarry(c, (a & 0x01u) != 0);
}
void Ops::swap_a(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) {
  const std::uint8_t a = Acc(c);
  // The nibbles trade places and the cast drops the upper bits. 0x3C becomes 0xC3.
  Acc(c) = static_cast<std::uint8_t>((a << 4) | (a >> 4));
}

}  // namespace morvid::core8051
