// Flag rules that are easy to get wrong: ADD/ADDC/SUBB CY, AC and OV; DA;
// MUL/DIV OV and CY; CJNE carry; rotates through carry; XCHD; parity.
#include <bit>
#include <string>

#include "core8051/opcode_table.h"
#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

struct FlagCase {
  const char* name;
  std::vector<std::uint8_t> code;  // one instruction
  std::uint8_t a;
  std::uint8_t b;
  // Written whole into PSW before the step, so stale flags can be preset; cases such as
  // add_clears_stale_flags check that the instruction overwrites them.
  std::uint8_t pswIn;
  std::uint8_t expectA;
  std::uint8_t expectB;
  std::uint8_t expectFlags;  // CY|AC|OV after the instruction
};

// gtest uses this to print the case name instead of the raw struct bytes in failure messages.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint8_t CY = psw::CY;
constexpr std::uint8_t AC = psw::AC;
constexpr std::uint8_t OV = psw::OV;

// Worked case add_signed_overflow: 0x7F + 0x01 = 0x80. The low nibble 0xF + 1 carries into bit 4,
// which sets AC. Two positives give a negative, which sets OV. Nothing carries out of bit 7, so CY
// stays clear. In div_quotient_remainder, 0xFB / 0x12 is 251 / 18 = 13 remainder 17, so A = 0x0D
// and B = 0x11. In mul_wide_sets_ov, 0x50 * 0xA0 = 0x3200, so B = 0x32 and A = 0x00; OV is set
// because the product exceeds a byte, and CY is cleared.
const FlagCase kFlagCases[] = {
    {"add_signed_overflow", {0x24, 0x01}, 0x7F, 0, 0, 0x80, 0, AC | OV},
    {"add_carry_out", {0x24, 0x01}, 0xFF, 0, 0, 0x00, 0, CY | AC},
    {"add_two_negatives", {0x24, 0x80}, 0x80, 0, 0, 0x00, 0, CY | OV},
    {"add_clears_stale_flags", {0x24, 0x01}, 0x01, 0, CY | AC | OV, 0x02, 0, 0},
    {"addc_carry_into_nibble", {0x34, 0x00}, 0x0F, 0, CY, 0x10, 0, AC},
    {"addc_carry_makes_overflow", {0x34, 0x00}, 0x7F, 0, CY, 0x80, 0, AC | OV},
    {"addc_full_wrap", {0x34, 0xFF}, 0xFF, 0, CY, 0xFF, 0, CY | AC},
    {"subb_borrow", {0x94, 0x01}, 0x00, 0, 0, 0xFF, 0, CY | AC},
    {"subb_signed_overflow", {0x94, 0x01}, 0x80, 0, 0, 0x7F, 0, AC | OV},
    {"subb_with_borrow_in", {0x94, 0x0F}, 0x10, 0, CY, 0x00, 0, AC},
    {"subb_positive_minus_negative", {0x94, 0xFF}, 0x7F, 0, 0, 0x80, 0, CY | OV},
    {"subb_equal_with_borrow_in", {0x94, 0x42}, 0x42, 0, CY, 0xFF, 0, CY | AC},
    {"da_both_nibbles", {0xD4}, 0x9A, 0, 0, 0x00, 0, CY},
    {"da_low_nibble", {0xD4}, 0x3C, 0, 0, 0x42, 0, 0},
    {"da_after_half_carry", {0xD4}, 0x41, 0, AC, 0x47, 0, AC},
    {"da_after_carry", {0xD4}, 0x12, 0, CY | AC, 0x78, 0, CY | AC},
    {"da_keeps_carry", {0xD4}, 0x00, 0, CY, 0x60, 0, CY},
    {"da_keeps_overflow", {0xD4}, 0x05, 0, OV, 0x05, 0, OV},
    {"mul_wide_sets_ov", {0xA4}, 0x50, 0xA0, CY, 0x00, 0x32, OV},
    {"mul_byte_clears_ov", {0xA4}, 0x0F, 0x11, CY | OV, 0xFF, 0x00, 0},
    {"div_quotient_remainder", {0x84}, 0xFB, 0x12, CY | OV, 0x0D, 0x11, 0},
    {"div_by_zero_sets_ov", {0x84}, 0x37, 0x00, CY, 0x37, 0x00, OV},
    {"cjne_less_sets_carry", {0xB4, 0x20, 0x00}, 0x10, 0, 0, 0x10, 0, CY},
    {"cjne_greater_clears_carry", {0xB4, 0x10, 0x00}, 0x20, 0, CY, 0x20, 0, 0},
    {"cjne_equal_clears_carry", {0xB4, 0x20, 0x00}, 0x20, 0, CY, 0x20, 0, 0},
    {"rlc_shifts_into_carry", {0x33}, 0x80, 0, 0, 0x00, 0, CY},
    {"rlc_carry_into_bit0", {0x33}, 0x40, 0, CY, 0x81, 0, 0},
    {"rrc_both_ways", {0x13}, 0x01, 0, CY, 0x80, 0, CY},
    {"rrc_clears_carry", {0x13}, 0x02, 0, CY, 0x81, 0, 0},
    {"inc_a_leaves_flags", {0x04}, 0xFF, 0, 0, 0x00, 0, 0},
};

class FlagRules : public CpuTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagRules, ResultAndFlags) {
  const FlagCase& c = GetParam();
  // PC is never set, so each case relies on the new fixture core starting at address 0, where the
  // instruction is loaded.
  ASSERT_TRUE(cpu.LoadCode(0, c.code));
  cpu.WriteSfr(sfr::ACC, c.a);
  cpu.WriteSfr(sfr::B, c.b);
  cpu.WriteSfr(sfr::PSW, c.pswIn);
  cpu.Step();
  EXPECT_EQ(cpu.A(), c.expectA);
  EXPECT_EQ(cpu.B(), c.expectB);
  // Only CY, AC and OV are compared against the table; P is checked on the next line because it
  // follows from the result, not from the case.
  EXPECT_EQ(cpu.Psw() & kFlagMask, c.expectFlags);
  // P must equal the parity of A whatever pswIn held; an odd popcount means P is set, so A = 0x80
  // (one bit) needs P = 1.
  EXPECT_EQ(cpu.Psw() & psw::P, (std::popcount(cpu.A()) & 1) ? psw::P : 0) << "P must be the parity of A";
}

// Each instance is named after its case, so every name must be a unique identifier of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Instructions, FlagRules, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With PSW 0, R0 is internal RAM 0x00. When R0 equals the immediate, the 3-byte CJNE falls through
// to 0x0103. When R0 is 4, the branch goes to 0x0103 + 0x10 = 0x0113, and 4 < 5 sets CY.
TEST_F(CpuTest, CjneBranchesOnlyWhenDifferent) {
  program(0x0100, {0xB8, 0x05, 0x10});  // CJNE R0,#5,+0x10
  cpu.WriteIndirect(0x00, 0x05);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0103);
  cpu.SetPc(0x0100);
  cpu.WriteIndirect(0x00, 0x04);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0113);
  EXPECT_NE(cpu.Psw() & psw::CY, 0);
}

TEST_F(CpuTest, XchdSwapsOnlyLowNibbles) {
  program(0, {0xD6});  // XCHD A,@R0
  cpu.WriteIndirect(0x00, 0x90);  // R0 points at upper RAM
  cpu.WriteIndirect(0x90, 0x75);
  cpu.WriteSfr(sfr::ACC, 0x36);
  cpu.Step();
  // Low nibbles 6 and 5 trade places: A 0x36 becomes 0x35, and RAM 0x75 becomes 0x76. Address 0x90
  // is reached through @R0 because a direct 0x90 would be the P1 SFR.
  EXPECT_EQ(cpu.A(), 0x35);
  EXPECT_EQ(cpu.ReadIndirect(0x90), 0x76);
}

// Trace: 7 has three set bits, so P = 1. Then 3 has two, so P = 0. The MOV PSW,#1 tries to set P,
// but P stays 0 because A is still 3. SETB ACC.7 makes A 0x83, with three bits, so P = 1.
TEST_F(CpuTest, ParityFollowsEveryWayOfWritingA) {
  program(0, {0x74, 0x07,         // MOV A,#7     -> three bits set
              0x75, 0xE0, 0x03,   // MOV ACC,#3   -> two bits set
              0x75, 0xD0, 0x01,   // MOV PSW,#1   -> P written, still the parity of A
              0xD2, 0xE7});       // SETB ACC.7   -> three bits
  cpu.Step();
  EXPECT_EQ(cpu.Psw() & psw::P, psw::P);
  cpu.Step();
  EXPECT_EQ(cpu.Psw() & psw::P, 0);
  cpu.Step();
  EXPECT_EQ(cpu.Psw() & psw::P, 0);
  EXPECT_EQ(cpu.ReadDirect(sfr::PSW) & psw::P, 0);
  cpu.Step();
  EXPECT_EQ(cpu.A(), 0x83);
  EXPECT_EQ(cpu.Psw() & psw::P, psw::P);
}

// Lengths and machine cycles as the instruction set reference lists them.
TEST(OpcodeTable, LengthsAndCyclesOfRepresentativeOpcodes) {
  struct Expect {
    std::uint8_t op, length, cycles;
  };
  const Expect expects[] = {
      {0x00, 1, 1}, {0x01, 2, 2}, {0x02, 3, 2}, {0x10, 3, 2}, {0x12, 3, 2}, {0x22, 1, 2}, {0x32, 1, 2},
      {0x43, 3, 2}, {0x73, 1, 2}, {0x75, 3, 2}, {0x84, 1, 4}, {0x85, 3, 2}, {0x86, 2, 2}, {0x90, 3, 2},
      {0x93, 1, 2}, {0xA3, 1, 2}, {0xA4, 1, 4}, {0xA5, 1, 1}, {0xA8, 2, 2}, {0xB5, 3, 2}, {0xC0, 2, 2},
      {0xD5, 3, 2}, {0xD8, 2, 2}, {0xE0, 1, 2}, {0xE5, 2, 1}, {0xF2, 1, 2}, {0xF5, 2, 1}, {0xFF, 1, 1},
  };
  for (const Expect& e : expects) {
    // Labels any failure with the opcode being checked.
    SCOPED_TRACE(e.op);
    // The table is indexed directly by the opcode byte, so all 256 entries must exist.
    EXPECT_EQ(kOpcodeTable[e.op].length, e.length);
    EXPECT_EQ(kOpcodeTable[e.op].cycles, e.cycles);
  }
}

TEST_F(CpuTest, StepReturnsTheInstructionCyclesAndCountsThem) {
  program(0, {0xA4, 0xA5, 0x12, 0x00, 0x00});  // MUL AB; reserved; LCALL 0
  // Cycles taken are MUL 4, reserved 0xA5 1, and LCALL 2. Cycles() must accumulate them to 7.
  EXPECT_EQ(cpu.Step().cycles, 4u);
  EXPECT_EQ(cpu.Step().cycles, 1u);
  EXPECT_EQ(cpu.Pc(), 0x0002) << "0xA5 is a one-byte no-op";
  EXPECT_EQ(cpu.Step().cycles, 2u);
  EXPECT_EQ(cpu.Cycles(), 7u);
}

}  // namespace
}  // namespace morvid::core8051::test
