// Declarations of the instruction handlers and the register and memory
// helpers they share. The handlers are defined one family per file:
// ops_arithmetic.cpp, ops_logic.cpp, ops_transfer.cpp, ops_bit.cpp,
// ops_branch.cpp.
#pragma once

#include "core8051/cpu8051.h"

#include <cstdint>

namespace morvid::core8051 {

// Declares a static member with the OpcodeHandler parameter list. Because static member functions
// are plain functions, each handler converts to OpcodeHandler.
#define MORVID_CORE8051_HANDLER(name) \
  static void name(Cpu8051& c, std::uint8_t op, std::uint8_t b1, std::uint8_t b2)

// The helpers and handlers work on Cpu8051's fields directly. The references returned by Acc,
// BReg, PswRaw and SpReg point into sfr_, so writing through them skips WriteSfr and its side
// effects.
struct Ops {
  // ---- state helpers used by every family ----
  static std::uint8_t& Acc(Cpu8051& c) { return c.sfr_[Cpu8051::SfrIndex(sfr::ACC)]; }
  static std::uint8_t& BReg(Cpu8051& c) { return c.sfr_[Cpu8051::SfrIndex(sfr::B)]; }
  // PSW as stored; P is not kept up to date there (ReadSfr computes it).
  static std::uint8_t& PswRaw(Cpu8051& c) { return c.sfr_[Cpu8051::SfrIndex(sfr::PSW)]; }
  static std::uint8_t& SpReg(Cpu8051& c) { return c.sfr_[Cpu8051::SfrIndex(sfr::SP)]; }
  // The opcode's low three bits pick the register, offset by bank_: opcode 0x2B with bank_ 0 gives
  // iram_[3].
  static std::uint8_t& Rn(Cpu8051& c, std::uint8_t op) { return c.iram_[c.bank_ + (op & 7u)]; }
  // Internal RAM cell addressed by @R0 / @R1 (op bit 0 selects).
  static std::uint8_t& AtRi(Cpu8051& c, std::uint8_t op) { return c.iram_[c.iram_[c.bank_ + (op & 1u)]]; }
  // Below 0x80 this is internal RAM; otherwise it goes through ReadSfr and WriteSfr with their
  // side effects, the same as Cpu8051's own direct access.
  static std::uint8_t ReadDirect(Cpu8051& c, std::uint8_t address) {
    return address < 0x80 ? c.iram_[address] : c.ReadSfr(address);
  }
  static void WriteDirect(Cpu8051& c, std::uint8_t address, std::uint8_t value) {
    if (address < 0x80) {
      c.iram_[address] = value;
    } else {
      c.WriteSfr(address, value);
    }
  }
  // Reads the stored PSW, which holds CY exactly as the handlers left it.
  static bool Carry(const Cpu8051& c) { return (c.sfr_[Cpu8051::SfrIndex(sfr::PSW)] & psw::CY) != 0; }
  static void SetCarry(Cpu8051& c, bool on) {
    std::uint8_t& p = PswRaw(c);
    p = on ? static_cast<std::uint8_t>(p | psw::CY) : static_cast<std::uint8_t>(p & ~psw::CY);
  }
  // Bit address to the byte that holds it (0x00-0x7F: RAM 0x20-0x2F; from
  // 0x80: the SFR at the address with the low three bits cleared).
  static std::uint8_t BitByteAddress(std::uint8_t bit) {
    // For example, bit 0x0B is bit 3 of RAM 0x21, and bit 0xD7 is bit 7 of SFR 0xD0.
    return bit < 0x80 ? static_cast<std::uint8_t>(0x20 + (bit >> 3)) : static_cast<std::uint8_t>(bit & 0xF8);
  }
  // Reads through ReadDirect, so SFR bits see ReadSfr's view: the PSW parity bit is computed from
  // A, and SBUF gives the receive latch.
  static bool ReadBit(Cpu8051& c, std::uint8_t bit) {
    return ((ReadDirect(c, BitByteAddress(bit)) >> (bit & 7u)) & 1u) != 0;
  }
  // Rewrites the whole byte through WriteDirect, so side effects fire on every bit write. Setting
  // a TCON bit calls UpdateTimerActivity, an IE or IP bit sets interruptHold_, and a PSW bit also
  // updates bank_.
  static void WriteBit(Cpu8051& c, std::uint8_t bit, bool on) {
    const std::uint8_t address = BitByteAddress(bit);
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7u));
    const std::uint8_t old = ReadDirect(c, address);
    WriteDirect(c, address, on ? static_cast<std::uint8_t>(old | mask) : static_cast<std::uint8_t>(old & ~mask));
  }
  // SP is incremented before the store, and Pop reads before decrementing. After reset (SP 0x07)
  // the first push goes to 0x08. SP is 8 bits and wraps from 0xFF to 0x00.
  static void Push(Cpu8051& c, std::uint8_t value) {
    std::uint8_t& sp = SpReg(c);
    ++sp;
    c.iram_[sp] = value;
  }
  static std::uint8_t Pop(Cpu8051& c) {
    std::uint8_t& sp = SpReg(c);
    const std::uint8_t value = c.iram_[sp];
    --sp;
    return value;
  }
  static std::uint16_t Dptr(const Cpu8051& c) { return c.Dptr(); }
  static void SetDptr(Cpu8051& c, std::uint16_t value) {
    c.sfr_[Cpu8051::SfrIndex(sfr::DPL)] = static_cast<std::uint8_t>(value);
    c.sfr_[Cpu8051::SfrIndex(sfr::DPH)] = static_cast<std::uint8_t>(value >> 8);
  }
  // The offset is signed and added to pc_, which already points past the branch: pc_ 0x0105 with
  // 0xFE lands at 0x0103.
  static void RelativeJump(Cpu8051& c, std::uint8_t rel) {
    c.pc_ = static_cast<std::uint16_t>(c.pc_ + static_cast<std::int8_t>(rel));
  }
  // Reads the code buffer without a codeSize_ check. Bytes at or beyond the code size hold the
  // 0xFF left by PowerCycle, since LoadCode and WriteCode never write there.
  static std::uint8_t Code(const Cpu8051& c, std::uint16_t address) { return c.code_[address]; }
  static std::uint8_t* Xdata(Cpu8051& c) { return c.xdata_.get(); }
  static std::uint8_t P2(const Cpu8051& c) { return c.sfr_[Cpu8051::SfrIndex(sfr::P2)]; }
  static void ReturnFromInterrupt(Cpu8051& c);

  // ---- arithmetic (ops_arithmetic.cpp) ----
  MORVID_CORE8051_HANDLER(add_imm);
  // As add_imm through add_reg show, the suffix picks the operand: _imm uses b1 itself, _dir reads
  // direct address b1, _ind uses the @Ri cell chosen by op bit 0, and _reg uses the register in
  // op's low three bits.
  MORVID_CORE8051_HANDLER(add_dir);
  MORVID_CORE8051_HANDLER(add_ind);
  MORVID_CORE8051_HANDLER(add_reg);
  MORVID_CORE8051_HANDLER(addc_imm);
  MORVID_CORE8051_HANDLER(addc_dir);
  MORVID_CORE8051_HANDLER(addc_ind);
  MORVID_CORE8051_HANDLER(addc_reg);
  MORVID_CORE8051_HANDLER(subb_imm);
  MORVID_CORE8051_HANDLER(subb_dir);
  MORVID_CORE8051_HANDLER(subb_ind);
  MORVID_CORE8051_HANDLER(subb_reg);
  MORVID_CORE8051_HANDLER(inc_a);
  // inc_dir and dec_dir go through ReadDirect and WriteDirect, so an SFR operand sees its side
  // effects. The A, @Ri and register forms change the byte in place. None of the INC or DEC forms
  // touches a flag.
  MORVID_CORE8051_HANDLER(inc_dir);
  MORVID_CORE8051_HANDLER(inc_ind);
  MORVID_CORE8051_HANDLER(inc_reg);
  MORVID_CORE8051_HANDLER(inc_dptr);
  MORVID_CORE8051_HANDLER(dec_a);
  MORVID_CORE8051_HANDLER(dec_dir);
  MORVID_CORE8051_HANDLER(dec_ind);
  MORVID_CORE8051_HANDLER(dec_reg);
  MORVID_CORE8051_HANDLER(mul_ab);
  MORVID_CORE8051_HANDLER(div_ab);
  MORVID_CORE8051_HANDLER(da_a);

  // ---- logic (ops_logic.cpp) ----
  MORVID_CORE8051_HANDLER(anl_imm);
  MORVID_CORE8051_HANDLER(anl_dir);
  MORVID_CORE8051_HANDLER(anl_ind);
  MORVID_CORE8051_HANDLER(anl_reg);
  MORVID_CORE8051_HANDLER(anl_dir_a);
  MORVID_CORE8051_HANDLER(anl_dir_imm);
  MORVID_CORE8051_HANDLER(orl_imm);
  MORVID_CORE8051_HANDLER(orl_dir);
  MORVID_CORE8051_HANDLER(orl_ind);
  MORVID_CORE8051_HANDLER(orl_reg);
  MORVID_CORE8051_HANDLER(orl_dir_a);
  MORVID_CORE8051_HANDLER(orl_dir_imm);
  MORVID_CORE8051_HANDLER(xrl_imm);
  MORVID_CORE8051_HANDLER(xrl_dir);
  MORVID_CORE8051_HANDLER(xrl_ind);
  MORVID_CORE8051_HANDLER(xrl_reg);
  MORVID_CORE8051_HANDLER(xrl_dir_a);
  MORVID_CORE8051_HANDLER(xrl_dir_imm);
  MORVID_CORE8051_HANDLER(clr_a);
  MORVID_CORE8051_HANDLER(cpl_a);
  MORVID_CORE8051_HANDLER(rl_a);
  MORVID_CORE8051_HANDLER(rlc_a);
  MORVID_CORE8051_HANDLER(rr_a);
  MORVID_CORE8051_HANDLER(rrc_a);
  MORVID_CORE8051_HANDLER(swap_a);

  // ---- data transfer (ops_transfer.cpp) ----
  MORVID_CORE8051_HANDLER(nop);
  MORVID_CORE8051_HANDLER(mov_a_imm);
  MORVID_CORE8051_HANDLER(mov_a_dir);
  MORVID_CORE8051_HANDLER(mov_a_ind);
  MORVID_CORE8051_HANDLER(mov_a_reg);
  MORVID_CORE8051_HANDLER(mov_dir_a);
  MORVID_CORE8051_HANDLER(mov_dir_imm);
  MORVID_CORE8051_HANDLER(mov_dir_dir);
  MORVID_CORE8051_HANDLER(mov_dir_ind);
  MORVID_CORE8051_HANDLER(mov_dir_reg);
  MORVID_CORE8051_HANDLER(mov_ind_a);
  MORVID_CORE8051_HANDLER(mov_ind_imm);
  MORVID_CORE8051_HANDLER(mov_ind_dir);
  MORVID_CORE8051_HANDLER(mov_reg_a);
  MORVID_CORE8051_HANDLER(mov_reg_imm);
  MORVID_CORE8051_HANDLER(mov_reg_dir);
  MORVID_CORE8051_HANDLER(mov_dptr_imm);
  MORVID_CORE8051_HANDLER(movc_a_pc);
  MORVID_CORE8051_HANDLER(movc_a_dptr);
  MORVID_CORE8051_HANDLER(movx_a_dptr);
  MORVID_CORE8051_HANDLER(movx_a_ind);
  MORVID_CORE8051_HANDLER(movx_dptr_a);
  MORVID_CORE8051_HANDLER(movx_ind_a);
  MORVID_CORE8051_HANDLER(push);
  MORVID_CORE8051_HANDLER(pop);
  MORVID_CORE8051_HANDLER(xch_dir);
  MORVID_CORE8051_HANDLER(xch_ind);
  MORVID_CORE8051_HANDLER(xch_reg);
  MORVID_CORE8051_HANDLER(xchd);

  // ---- bit (ops_bit.cpp) ----
  MORVID_CORE8051_HANDLER(clr_c);
  MORVID_CORE8051_HANDLER(setb_c);
  MORVID_CORE8051_HANDLER(cpl_c);
  MORVID_CORE8051_HANDLER(clr_bit);
  MORVID_CORE8051_HANDLER(setb_bit);
  MORVID_CORE8051_HANDLER(cpl_bit);
  MORVID_CORE8051_HANDLER(anl_c_bit);
  MORVID_CORE8051_HANDLER(anl_c_nbit);
  MORVID_CORE8051_HANDLER(orl_c_bit);
  MORVID_CORE8051_HANDLER(orl_c_nbit);
  MORVID_CORE8051_HANDLER(mov_c_bit);
  MORVID_CORE8051_HANDLER(mov_bit_c);

  // ---- branch (ops_branch.cpp) ----
  MORVID_CORE8051_HANDLER(ajmp);
  MORVID_CORE8051_HANDLER(ljmp);
  MORVID_CORE8051_HANDLER(sjmp);
  MORVID_CORE8051_HANDLER(jmp_a_dptr);
  MORVID_CORE8051_HANDLER(acall);
  MORVID_CORE8051_HANDLER(lcall);
  MORVID_CORE8051_HANDLER(ret);
  MORVID_CORE8051_HANDLER(reti);
  MORVID_CORE8051_HANDLER(jz);
  MORVID_CORE8051_HANDLER(jnz);
  MORVID_CORE8051_HANDLER(jc);
  MORVID_CORE8051_HANDLER(jnc);
  MORVID_CORE8051_HANDLER(jb);
  MORVID_CORE8051_HANDLER(jnb);
  MORVID_CORE8051_HANDLER(jbc);
  MORVID_CORE8051_HANDLER(cjne_a_imm);
  MORVID_CORE8051_HANDLER(cjne_a_dir);
  MORVID_CORE8051_HANDLER(cjne_ind_imm);
  MORVID_CORE8051_HANDLER(cjne_reg_imm);
  MORVID_CORE8051_HANDLER(djnz_dir);
  MORVID_CORE8051_HANDLER(djnz_reg);
};

#undef MORVID_CORE8051_HANDLER

}  // namespace morvid::core8051
