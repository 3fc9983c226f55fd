// The address spaces and SFR side effects: direct versus indirect upper
// RAM, ACC and PSW through their direct addresses, register banks selected
// by byte and bit writes, MOVX paging through P2, MOVC, code size limits.
#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

TEST_F(CpuTest, DirectHighAddressesAreSfrsIndirectAreUpperRam) {
  cpu.WriteIndirect(0x90, 0x11);
  cpu.WriteSfr(sfr::P1, 0x22);
  EXPECT_EQ(cpu.ReadIndirect(0x90), 0x11);
  EXPECT_EQ(cpu.ReadDirect(0x90), 0x22);
  EXPECT_EQ(cpu.ReadSfr(0x90), 0x22);
  cpu.WriteDirect(0x45, 0x33);
  EXPECT_EQ(cpu.ReadIndirect(0x45), 0x33);
  EXPECT_EQ(cpu.ReadSfr(0x45), 0) << "not an SFR address";
  cpu.WriteSfr(0x45, 0x99);
  EXPECT_EQ(cpu.ReadIndirect(0x45), 0x33);
}

TEST_F(CpuTest, InstructionsReachUpperRamOnlyIndirectly) {
  program(0, {0x78, 0xA0,   // MOV R0,#0xA0
              0x76, 0x5A,   // MOV @R0,#0x5A
              0x75, 0xA0, 0x0F});  // MOV 0xA0,#0x0F  (P2)
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.ReadIndirect(0xA0), 0x5A);
  EXPECT_EQ(cpu.ReadSfr(sfr::P2), 0x0F);
}

TEST_F(CpuTest, ResetStateOfRegisters) {
  cpu.WriteSfr(sfr::SP, 0x40);
  cpu.WriteSfr(sfr::PSW, 0x18);
  cpu.SetPc(0x1234);
  cpu.WriteIndirect(0x50, 0x77);
  cpu.Reset();
  EXPECT_EQ(cpu.Pc(), 0);
  EXPECT_EQ(cpu.Sp(), 0x07);
  EXPECT_EQ(cpu.Psw(), 0);
  EXPECT_EQ(cpu.ReadSfr(sfr::P0), 0xFF);
  EXPECT_EQ(cpu.ReadSfr(sfr::P3), 0xFF);
  EXPECT_EQ(cpu.ReadIndirect(0x50), 0x77) << "RAM survives a reset";
  EXPECT_EQ(cpu.Cycles(), 0u);
}

TEST_F(CpuTest, RegisterBankFollowsPswByteAndBitWrites) {
  program(0, {0x75, 0xD0, 0x10,  // MOV PSW,#0x10     bank 2
              0x7B, 0x22,        // MOV R3,#0x22
              0xD2, 0xD3,        // SETB RS0         bank 3
              0xC2, 0xD4,        // CLR RS1          bank 1
              0x7B, 0x11,        // MOV R3,#0x11
              0xC0, 0xD0,        // PUSH PSW
              0x75, 0xD0, 0x00,  // MOV PSW,#0       bank 0
              0xD0, 0xD0});      // POP PSW          bank 1 again
  for (int i = 0; i < 5; ++i) cpu.Step();
  EXPECT_EQ(cpu.ReadIndirect(0x13), 0x22);
  EXPECT_EQ(cpu.ReadIndirect(0x0B), 0x11);
  EXPECT_EQ(cpu.Reg(3), 0x11);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.Reg(3), 0x00);
  cpu.Step();
  EXPECT_EQ(cpu.Reg(3), 0x11);
}

TEST_F(CpuTest, AccThroughDirectAddressIsA) {
  program(0, {0x75, 0xE0, 0x42,  // MOV ACC,#0x42
              0x05, 0xE0,        // INC ACC
              0xE5, 0xE0});      // MOV A,ACC
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.A(), 0x43);
  cpu.Step();
  EXPECT_EQ(cpu.A(), 0x43);
}

TEST_F(CpuTest, MovxAtRiUsesP2AsPage) {
  program(0, {0x75, 0xA0, 0x12,  // MOV P2,#0x12
              0x78, 0x34,        // MOV R0,#0x34
              0x74, 0x99,        // MOV A,#0x99
              0xF2,              // MOVX @R0,A
              0x90, 0x12, 0x34,  // MOV DPTR,#0x1234
              0xE4,              // CLR A
              0xE0});            // MOVX A,@DPTR
  for (int i = 0; i < 7; ++i) cpu.Step();
  EXPECT_EQ(cpu.ReadXdata(0x1234), 0x99);
  EXPECT_EQ(cpu.A(), 0x99);
}

TEST_F(CpuTest, MovcReadsRelativeToNextInstructionAndDptr) {
  program(0x0100, {0x74, 0x02,   // MOV A,#2
                   0x83,         // MOVC A,@A+PC  -> code[0x0103 + 2]
                   0x00, 0x00, 0x5C});
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.A(), 0x5C);
  program(0x0200, {0x90, 0x01, 0x00,  // MOV DPTR,#0x0100
                   0x74, 0x01,        // MOV A,#1
                   0x93});            // MOVC A,@A+DPTR
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.A(), 0x02);
}

TEST(CodeSize, LoadsAndWritesStopAtTheFlashSize) {
  Cpu8051 cpu(0x1800);
  const std::vector<std::uint8_t> bytes(16, 0x11);
  EXPECT_TRUE(cpu.LoadCode(0x17F0, bytes));
  EXPECT_FALSE(cpu.LoadCode(0x17F1, bytes));
  EXPECT_FALSE(cpu.LoadCode(0xFFFFFFF8u, bytes)) << "address overflow must not wrap into range";
  EXPECT_FALSE(cpu.WriteCode(0x1800, 0x22));
  EXPECT_EQ(cpu.ReadCode(0x1800), 0xFF) << "unprogrammed flash reads 0xFF";
  EXPECT_EQ(cpu.ReadCode(0x17FF), 0x11);
}

TEST_F(CpuTest, SerialTransmitCompletesAtOnce) {
  program(0, {0x75, 0x99, 0x41,   // MOV SBUF,#'A'
              0x30, 0x99, 0xFD}); // JNB TI,$
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::SCON) & 0x02, 0x02);
  cpu.Step();
  EXPECT_EQ(cpu.Pc(), 0x0006);
  EXPECT_EQ(cpu.SerialOutput(), "A");
}

}  // namespace
}  // namespace morvid::core8051::test
