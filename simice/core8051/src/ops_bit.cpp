// Boolean instructions: operations on CY and on addressable bits.
#include "ops.h"

namespace morvid::core8051 {

void Ops::clr_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { setCarry(c, false); }
void Ops::setb_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { setCarry(c, true); }
void Ops::cpl_c(Cpu8051& c, std::uint8_t, std::uint8_t, std::uint8_t) { setCarry(c, !carry(c)); }

void Ops::clr_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { writeBit(c, b1, false); }
void Ops::setb_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { writeBit(c, b1, true); }
void Ops::cpl_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { writeBit(c, b1, !readBit(c, b1)); }

void Ops::anl_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  setCarry(c, carry(c) && readBit(c, b1));
}
void Ops::anl_c_nbit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  setCarry(c, carry(c) && !readBit(c, b1));
}
void Ops::orl_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  setCarry(c, carry(c) || readBit(c, b1));
}
void Ops::orl_c_nbit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) {
  setCarry(c, carry(c) || !readBit(c, b1));
}
void Ops::mov_c_bit(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { setCarry(c, readBit(c, b1)); }
void Ops::mov_bit_c(Cpu8051& c, std::uint8_t, std::uint8_t b1, std::uint8_t) { writeBit(c, b1, carry(c)); }

}  // namespace morvid::core8051
