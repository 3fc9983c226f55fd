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
  cpu.writeSfr(sfr::TMOD, 0x02);
  cpu.writeSfr(sfr::TH0, 0xFE);
  cpu.writeSfr(sfr::TL0, 0xFD);
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0xFD) << "the cycle that sets TR0 does not count";
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x20, 0);
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0xFE) << "reloaded from TH0";
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x20, 0x20);
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.readSfr(sfr::TH0), 0xFE);
}

TEST_F(CpuTest, Mode1CountsSixteenBitsThroughMultiCycleInstructions) {
  program(0, {0xD2, 0x8E, 0xA4, 0xA4});  // SETB TR1; MUL AB; MUL AB
  cpu.writeSfr(sfr::TMOD, 0x10);
  cpu.writeSfr(sfr::TH1, 0xFF);
  cpu.writeSfr(sfr::TL1, 0xFA);
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL1), 0xFE);
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x80, 0);
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL1), 0x02);
  EXPECT_EQ(cpu.readSfr(sfr::TH1), 0x00);
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x80, 0x80);
}

TEST_F(CpuTest, Mode3SplitsTimer0AndTh0OwnsTf1) {
  program(0, {0x75, 0x88, 0x50, NOP, NOP});  // MOV TCON,#0x50 (TR0|TR1); NOPs
  cpu.writeSfr(sfr::TMOD, 0x03);
  cpu.writeSfr(sfr::TL0, 0xFE);
  cpu.writeSfr(sfr::TH0, 0xFF);
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0xFF);
  EXPECT_EQ(cpu.readSfr(sfr::TH0), 0x00);
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0xA0, 0x80) << "TH0 overflow sets TF1";
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x20, 0x20) << "TL0 overflow sets TF0";
}

TEST_F(CpuTest, CounterModeNeverCountsWithPinsHigh) {
  program(0, {0xD2, 0x8C, NOP, NOP});
  cpu.writeSfr(sfr::TMOD, 0x05);  // counter, mode 1
  cpu.step();
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.readSfr(sfr::TL0), 0x00);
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
  cpu.step();
  cpu.step();
  EXPECT_FALSE(cpu.interruptPending());
  cpu.step();  // SETB TF0
  ASSERT_TRUE(cpu.interruptPending());
  StepResult entry = cpu.step();
  EXPECT_TRUE(entry.interruptEntry);
  EXPECT_EQ(entry.cycles, 2u);
  EXPECT_EQ(cpu.pc(), 0x000B);
  EXPECT_EQ(cpu.readSfr(sfr::TCON) & 0x20, 0) << "TF0 cleared by the entry";
  EXPECT_EQ(cpu.interruptLevels(), 0x01);
  EXPECT_EQ(cpu.readIndirect(0x08), 0x48);
  EXPECT_EQ(cpu.readIndirect(0x09), 0x00);

  cpu.step();  // SETB TF1
  entry = cpu.step();
  ASSERT_TRUE(entry.interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x001B);
  EXPECT_EQ(cpu.interruptLevels(), 0x03);
  cpu.step();  // INC R7
  cpu.step();  // RETI
  EXPECT_EQ(cpu.pc(), 0x000D);
  EXPECT_EQ(cpu.interruptLevels(), 0x01);
  EXPECT_EQ(cpu.reg(7), 1);
  cpu.step();  // NOP
  cpu.step();  // RETI
  EXPECT_EQ(cpu.pc(), 0x0048);
  EXPECT_EQ(cpu.interruptLevels(), 0x00);
  EXPECT_EQ(cpu.sp(), 0x07);
}

TEST_F(InterruptNesting, LowPriorityWaitsForRetiAndOneMoreInstruction) {
  cpu.step();
  cpu.step();
  cpu.step();
  ASSERT_TRUE(cpu.step().interruptEntry);  // timer 0, low priority
  cpu.writeSfr(sfr::IP, 0x00);             // timer 1 now low priority too
  cpu.step();                              // SETB TF1
  EXPECT_FALSE(cpu.interruptPending()) << "a low-priority request cannot interrupt a low-priority handler";
  cpu.step();  // NOP
  cpu.step();  // RETI
  EXPECT_EQ(cpu.pc(), 0x0048);
  EXPECT_FALSE(cpu.interruptPending()) << "one instruction runs after RETI";
  EXPECT_FALSE(cpu.step().interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x0049);
  EXPECT_TRUE(cpu.step().interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x001B);
}

TEST_F(CpuTest, HighPriorityHandlerIsNotInterrupted) {
  load(0x0003, {0xD2, 0x8D, NOP, RETI});  // external 0: SETB TF0; NOP; RETI
  program(0x0040, {0x75, 0xA8, 0x83,      // MOV IE,#0x83 (EA|ET0|EX0)
                   0x75, 0xB8, 0x03,      // MOV IP,#0x03 both high
                   0xD2, 0x89,            // SETB IE0
                   NOP});
  cpu.step();
  cpu.step();
  cpu.step();
  ASSERT_TRUE(cpu.step().interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x0003);
  cpu.step();
  EXPECT_FALSE(cpu.interruptPending());
  cpu.step();
  cpu.step();  // RETI
  cpu.step();  // one instruction
  EXPECT_TRUE(cpu.interruptPending());
  EXPECT_TRUE(cpu.step().interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x000B);
}

TEST_F(CpuTest, SerialInterruptKeepsItsFlags) {
  load(0x0023, {RETI});
  program(0x0040, {0x75, 0xA8, 0x90,   // MOV IE,#0x90 (EA|ES)
                   0x75, 0x99, 0x55,   // MOV SBUF,#0x55 -> TI
                   NOP});
  cpu.step();
  cpu.step();
  ASSERT_TRUE(cpu.step().interruptEntry);
  EXPECT_EQ(cpu.pc(), 0x0023);
  EXPECT_EQ(cpu.readSfr(sfr::SCON) & 0x02, 0x02) << "TI is for software to clear";
}

}  // namespace
}  // namespace morvid::core8051::test
