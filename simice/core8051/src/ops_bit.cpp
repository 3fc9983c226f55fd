// Boolean instructions: operations on CY and on addressable bits.
#include "ops.h"

namespace morvid::core8051 {

// These handlers take no operand and ignore the opcode and both operand bytes, so CY ends as 0, 1
// or the inverse of its old value.
void Ops::clr_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { SetCarry(c, false); }
void Ops::setb_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { SetCarry(c, true); }
void Ops::cpl_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { SetCarry(c, !Carry(c)); }

// b1, the first operand byte, goes to WriteBit and ReadBit unchanged as the bit address.
void Ops::clr_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { WriteBit(c, b1, false); }
void Ops::setb_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { WriteBit(c, b1, true); }
// The bit is read and then written at the same address.
void Ops::cpl_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { WriteBit(c, b1, !ReadBit(c, b1)); }

// The && skips ReadBit when CY is already 0. CY=1 with a clear bit gives CY=0.
void Ops::anl_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  SetCarry(c, Carry(c) && ReadBit(c, b1));
}
// Only the value read is complemented; the bit itself is left unchanged. CY=1 with a clear bit
// keeps CY=1.
void Ops::anl_c_nbit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  SetCarry(c, Carry(c) && !ReadBit(c, b1));
}
// The || skips ReadBit when CY is already 1, which leaves CY set.
void Ops::orl_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  SetCarry(c, Carry(c) || ReadBit(c, b1));
}
void Ops::orl_c_nbit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  SetCarry(c, Carry(c) || !ReadBit(c, b1));
}
// These two are mirror copies: one sets CY from the bit, the other sets the bit from CY.
void Ops::mov_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { SetCarry(c, ReadBit(c, b1)); }
void Ops::mov_bit_c(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { WriteBit(c, b1, Carry(c)); }

}  // namespace morvid::core8051
