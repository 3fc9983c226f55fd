// Timers (mode 2 reload, mode 1 overflow, mode 3 split) and the interrupt
// system: vectoring, flag clearing, priority nesting, RETI and the one
// instruction that runs after RETI or an IE/IP write before the next entry.
#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

constexpr std::uint8_t NOP = 0x00;
constexpr std::uint8_t RETI = 0x32;

TEST_F(CpuTest, Mode2ReloadsFromThHighByteAndSetsTf) {
  program(0, {0xD2, 0x8C, NOP, NOP, NOP, NOP});  // SETB TR0; NOPs
  cpu.WriteSfr(sfr::TMOD, 0x02);
  cpu.WriteSfr(sfr::TH0, 0xFE);
  cpu.WriteSfr(sfr::TL0, 0xFD);
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0xFD) << "the cycle that sets TR0 does not count";
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x20, 0);
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0xFE) << "reloaded from TH0";
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x20, 0x20);
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.ReadSfr(sfr::TH0), 0xFE);
}

TEST_F(CpuTest, Mode1CountsSixteenBitsThroughMultiCycleInstructions) {
  program(0, {0xD2, 0x8E, 0xA4, 0xA4});  // SETB TR1; MUL AB; MUL AB
  cpu.WriteSfr(sfr::TMOD, 0x10);
  cpu.WriteSfr(sfr::TH1, 0xFF);
  cpu.WriteSfr(sfr::TL1, 0xFA);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL1), 0xFE);
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x80, 0);
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL1), 0x02);
  EXPECT_EQ(cpu.ReadSfr(sfr::TH1), 0x00);
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x80, 0x80);
}

TEST_F(CpuTest, Mode3SplitsTimer0AndTh0OwnsTf1) {
  program(0, {0x75, 0x88, 0x50, NOP, NOP});  // MOV TCON,#0x50 (TR0|TR1); NOPs
  cpu.WriteSfr(sfr::TMOD, 0x03);
  cpu.WriteSfr(sfr::TL0, 0xFE);
  cpu.WriteSfr(sfr::TH0, 0xFF);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.ReadSfr(sfr::TH0), 0x00);
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0xA0, 0x80) << "TH0 overflow sets TF1";
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x20, 0x20) << "TL0 overflow sets TF0";
}

TEST_F(CpuTest, CounterModeNeverCountsWithPinsHigh) {
  program(0, {0xD2, 0x8C, NOP, NOP});
  cpu.WriteSfr(sfr::TMOD, 0x05);  // counter, mode 1
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.ReadSfr(sfr::TL0), 0x00);
}

// Timer 0 handler at 0x0B raises TF1; the high-priority timer 1 handler at
// 0x1B nests inside it; both return with RETI.
class InterruptNesting : public CpuTest {
 protected:
  void SetUp() override {
    load(0x000B, {0xD2, 0x8F, NOP, RETI});  // SETB TF1; NOP; RETI
    load(0x001B, {0x0F, RETI});             // INC R7; RETI
    program(0x0040, {0x75, 0xA8, 0x8A,      // MOV IE,#0x8A (EA|ET1|ET0)
                     0x75, 0xB8, 0x08,      // MOV IP,#0x08 (PT1)
                     0xD2, 0x8D,            // SETB TF0
                     NOP, NOP, NOP});
  }
};

TEST_F(InterruptNesting, HighPriorityNestsAndRetiRestoresLevels) {
  cpu.Step();
  cpu.Step();
  EXPECT_FALSE(cpu.InterruptPending());
  cpu.Step();  // SETB TF0
  ASSERT_TRUE(cpu.InterruptPending());
  StepResult entry = cpu.Step();
  EXPECT_TRUE(entry.interruptEntry);
  EXPECT_EQ(entry.cycles, 2u);
  EXPECT_EQ(cpu.Pc(), 0x000B);
  EXPECT_EQ(cpu.ReadSfr(sfr::TCON) & 0x20, 0) << "TF0 cleared by the entry";
  EXPECT_EQ(cpu.InterruptLevels(), 0x01);
  EXPECT_EQ(cpu.ReadIndirect(0x08), 0x48);
  EXPECT_EQ(cpu.ReadIndirect(0x09), 0x00);

  cpu.Step();  // SETB TF1
  entry = cpu.Step();
  ASSERT_TRUE(entry.interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x001B);
  EXPECT_EQ(cpu.InterruptLevels(), 0x03);
  cpu.Step();  // INC R7
  cpu.Step();  // RETI
  EXPECT_EQ(cpu.Pc(), 0x000D);
  EXPECT_EQ(cpu.InterruptLevels(), 0x01);
  EXPECT_EQ(cpu.Reg(7), 1);
  cpu.Step();  // NOP
  cpu.Step();  // RETI
  EXPECT_EQ(cpu.Pc(), 0x0048);
  EXPECT_EQ(cpu.InterruptLevels(), 0x00);
  EXPECT_EQ(cpu.Sp(), 0x07);
}

TEST_F(InterruptNesting, LowPriorityWaitsForRetiAndOneMoreInstruction) {
  cpu.Step();
  cpu.Step();
  cpu.Step();
  ASSERT_TRUE(cpu.Step().interruptEntry);  // timer 0, low priority
  cpu.WriteSfr(sfr::IP, 0x00);             // timer 1 now low priority too
  cpu.Step();                              // SETB TF1
  EXPECT_FALSE(cpu.InterruptPending()) << "a low-priority request cannot interrupt a low-priority handler";
  cpu.Step();  // NOP
  cpu.Step();  // RETI
  EXPECT_EQ(cpu.Pc(), 0x0048);
  EXPECT_FALSE(cpu.InterruptPending()) << "one instruction runs after RETI";
  EXPECT_FALSE(cpu.Step().interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x0049);
  EXPECT_TRUE(cpu.Step().interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x001B);
}

TEST_F(CpuTest, HighPriorityHandlerIsNotInterrupted) {
  load(0x0003, {0xD2, 0x8D, NOP, RETI});  // external 0: SETB TF0; NOP; RETI
  program(0x0040, {0x75, 0xA8, 0x83,      // MOV IE,#0x83 (EA|ET0|EX0)
                   0x75, 0xB8, 0x03,      // MOV IP,#0x03 both high
                   0xD2, 0x89,            // SETB IE0
                   NOP});
  cpu.Step();
  cpu.Step();
  cpu.Step();
  ASSERT_TRUE(cpu.Step().interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x0003);
  cpu.Step();
  EXPECT_FALSE(cpu.InterruptPending());
  cpu.Step();
  cpu.Step();  // RETI
  cpu.Step();  // one instruction
  EXPECT_TRUE(cpu.InterruptPending());
  EXPECT_TRUE(cpu.Step().interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x000B);
}

TEST_F(CpuTest, SerialInterruptKeepsItsFlags) {
  load(0x0023, {RETI});
  program(0x0040, {0x75, 0xA8, 0x90,   // MOV IE,#0x90 (EA|ES)
                   0x75, 0x99, 0x55,   // MOV SBUF,#0x55 -> TI
                   NOP});
  cpu.Step();
  cpu.Step();
  ASSERT_TRUE(cpu.Step().interruptEntry);
  EXPECT_EQ(cpu.Pc(), 0x0023);
  EXPECT_EQ(cpu.ReadSfr(sfr::SCON) & 0x02, 0x02) << "TI is for software to clear";
}

}  // namespace
}  // namespace morvid::core8051::test
