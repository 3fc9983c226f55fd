// Jump and call targets: relative offsets across page and address-space
// boundaries, the 2 KB page of AJMP/ACALL taken from the next PC, JMP
// @A+DPTR wrap, returns, DJNZ and JBC.
#include <string>

#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

struct JumpCase {
  const char* name;
  std::uint16_t at;
  std::vector<std::uint8_t> code;
  std::uint16_t expectPc;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

const JumpCase kJumpCases[] = {
    {"sjmp_forward_across_page", 0x00FE, {0x80, 0x10}, 0x0110},
    {"sjmp_backward_across_page", 0x0102, {0x80, 0xFA}, 0x00FE},
    {"sjmp_to_itself", 0x0200, {0x80, 0xFE}, 0x0200},
    {"sjmp_wraps_past_top", 0xFFFD, {0x80, 0x05}, 0x0004},
    {"jc_not_taken", 0x0300, {0x40, 0x80}, 0x0302},
    {"jnc_backward_most", 0x0300, {0x50, 0x80}, 0x0282},
    {"ajmp_uses_page_of_next_pc", 0x07FE, {0x21, 0x23}, 0x0923},
    {"ajmp_page_bits_from_opcode", 0x1000, {0xE1, 0xFF}, 0x17FF},
    {"ljmp_anywhere", 0x0000, {0x02, 0xAB, 0xCD}, 0xABCD},
    {"djnz_reg_wraps_and_jumps", 0x0400, {0xD8, 0x10}, 0x0412},
};

class Jumps : public CpuTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jumps, LandOnTarget) {
  const JumpCase& c = GetParam();
  // Operands may run past 0xFFFF: written byte by byte with wrap.
  for (std::size_t i = 0; i < c.code.size(); ++i) {
    ASSERT_TRUE(cpu.WriteCode(static_cast<std::uint16_t>(c.at + i), c.code[i]));
  }
  cpu.SetPc(c.at);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), c.expectPc);
}

INSTANTIATE_TEST_SUITE_P(Branch, Jumps, ::testing::ValuesIn(kJumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CpuTest, AcallPushesReturnAddressAndStaysInPage) {
  program(0x1234, {0xF1, 0x56});  // ACALL page 7, low 0x56
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x1756);
  EXPECT_EQ(cpu.Sp(), 0x09);
  EXPECT_EQ(cpu.ReadIndirect(0x08), 0x36) << "low byte first";
  EXPECT_EQ(cpu.ReadIndirect(0x09), 0x12);
  load(0x1756, {0x22});  // RET
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x1236);
  EXPECT_EQ(cpu.Sp(), 0x07);
}

TEST_F(CpuTest, LcallUsesUpperRamForTheStack) {
  program(0x0000, {0x75, 0x81, 0xFE,   // MOV SP,#0xFE
                   0x12, 0x40, 0x00}); // LCALL 0x4000
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.Sp(), 0x00) << "SP wraps inside internal RAM";
  EXPECT_EQ(cpu.ReadIndirect(0xFF), 0x06);
  EXPECT_EQ(cpu.ReadIndirect(0x00), 0x00);
}

TEST_F(CpuTest, JmpAtADptrWraps) {
  program(0, {0x90, 0xFF, 0xF0, 0x74, 0x20, 0x73});  // MOV DPTR,#FFF0; MOV A,#20; JMP @A+DPTR
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0010);
}

TEST_F(CpuTest, JbcClearsTheBitOnlyWhenJumping) {
  program(0, {0x10, 0x03, 0x04,   // JBC 0x20.3,+4
              0x10, 0x03, 0x04}); // again, bit now clear
  cpu.WriteIndirect(0x20, 0x08);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0007);
  EXPECT_EQ(cpu.ReadIndirect(0x20), 0x00);
  cpu.SetPc(3);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0006);
}

TEST_F(CpuTest, DjnzDirectStopsAtZero) {
  program(0, {0xD5, 0x30, 0xFD});  // DJNZ 0x30,$
  cpu.WriteDirect(0x30, 3);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0000);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0003);
  EXPECT_EQ(cpu.ReadDirect(0x30), 0);
}

}  // namespace
}  // namespace morvid::core8051::test
