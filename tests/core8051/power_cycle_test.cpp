// A core brought back to its first state without being rebuilt, and the
// bulk views of its memories: a power cycle must leave nothing of the run
// before it, and the views must show what the per-byte accessors show.
#include <algorithm>
#include <vector>

#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

constexpr std::uint32_t kSmallFlash = 0x2000;
constexpr std::uint16_t kProgramAt = 0x0100;

// Touches every kind of state: timer 0 running into its interrupt, IE/IP
// hold-off, the serial transmitter, external data, register bank, stack.
const std::vector<std::uint8_t> kBusyProgram = {
    0x75, 0x89, 0x01,  // MOV TMOD,#01    timer 0, 16 bits
    0x75, 0x8C, 0xFF,  // MOV TH0,#FF     overflow soon
    0x75, 0x88, 0x10,  // MOV TCON,#10    TR0
    0x75, 0xA8, 0x82,  // MOV IE,#82      EA, ET0
    0x75, 0x99, 0x41,  // MOV SBUF,#'A'
    0x90, 0x12, 0x34,  // MOV DPTR,#1234
    0x74, 0x55,        // MOV A,#55
    0xF0,              // MOVX @DPTR,A
    0x75, 0xD0, 0x18,  // MOV PSW,#18     bank 3
    0x7D, 0x66,        // MOV R5,#66
    0x80, 0xFE,        // SJMP $
};

// Everything the interface shows of a core.
struct CoreState {
  std::vector<std::uint8_t> code, xdata, iram, sfrs;
  std::uint16_t pc;
  std::uint64_t cycles;
  std::uint8_t levels;
  bool pending;
  std::string serial;
  bool operator==(const CoreState&) const = default;
};

CoreState StateOf(const Cpu8051& cpu) {
  CoreState s{};
  for (std::uint32_t a = 0; a < kMaxCodeSize; ++a) s.code.push_back(cpu.ReadCode(static_cast<std::uint16_t>(a)));
  for (std::uint32_t a = 0; a < kXdataSize; ++a) s.xdata.push_back(cpu.ReadXdata(static_cast<std::uint16_t>(a)));
  for (std::uint32_t a = 0; a < kInternalRamSize; ++a) s.iram.push_back(cpu.ReadIndirect(static_cast<std::uint8_t>(a)));
  for (std::uint32_t a = 0x80; a < 0x100; ++a) s.sfrs.push_back(cpu.ReadSfr(static_cast<std::uint8_t>(a)));
  s.pc = cpu.Pc();
  s.cycles = cpu.Cycles();
  s.levels = cpu.InterruptLevels();
  s.pending = cpu.InterruptPending();
  s.serial = cpu.SerialOutput();
  return s;
}

void RunBusyProgram(Cpu8051& cpu, std::uint64_t steps) {
  ASSERT_TRUE(cpu.LoadCode(kProgramAt, kBusyProgram));
  cpu.SetPc(kProgramAt);
  cpu.Run(steps, BreakpointSet{});
}

TEST(PowerCycle, LeavesTheStateOfANewCore) {
  Cpu8051 used(kSmallFlash);
  RunBusyProgram(used, 200);
  ASSERT_EQ(used.SerialOutput(), "A");
  ASSERT_NE(used.InterruptLevels(), 0) << "the program must reach its timer interrupt";
  used.SetSerialReceiveBuffer(0x33);
  used.WriteCode(0x0000, 0x12);
  used.PowerCycle();

  const Cpu8051 fresh(kSmallFlash);
  EXPECT_TRUE(StateOf(used) == StateOf(fresh));
  EXPECT_EQ(used.CodeSize(), kSmallFlash);
}

// Hidden state (timer activity, the hold-off after an IE write) shows only
// in what the core does next: both cores must run alike, step for step.
TEST(PowerCycle, RunsLikeANewCoreAfterwards) {
  for (const std::uint64_t stepsBefore : {1u, 4u, 5u, 200u}) {
    SCOPED_TRACE(stepsBefore);
    Cpu8051 used(kSmallFlash);
    RunBusyProgram(used, stepsBefore);
    used.PowerCycle();
    Cpu8051 fresh(kSmallFlash);
    for (Cpu8051* cpu : {&used, &fresh}) {
      ASSERT_TRUE(cpu->LoadCode(kProgramAt, kBusyProgram));
      cpu->SetPc(kProgramAt);
    }
    for (int step = 0; step < 400; ++step) {
      const StepResult a = used.Step();
      const StepResult b = fresh.Step();
      ASSERT_EQ(a.cycles, b.cycles) << "step " << step;
      ASSERT_EQ(a.interruptEntry, b.interruptEntry) << "step " << step;
      ASSERT_EQ(used.Pc(), fresh.Pc()) << "step " << step;
    }
    EXPECT_TRUE(StateOf(used) == StateOf(fresh));
  }
}

TEST(MemoryViews, ShowWhatTheAccessorsRead) {
  Cpu8051 cpu(kSmallFlash);
  const auto code = cpu.CodeSpace();
  const auto xdata = cpu.XdataSpace();
  const auto iram = cpu.InternalRam();
  RunBusyProgram(cpu, 200);
  cpu.WriteCode(kSmallFlash - 1, 0x9C);
  cpu.WriteXdata(0xFFFF, 0x77);
  cpu.WriteIndirect(0xC0, 0x3E);
  const CoreState state = StateOf(cpu);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), state.code.begin(), state.code.end()));
  EXPECT_TRUE(std::equal(xdata.begin(), xdata.end(), state.xdata.begin(), state.xdata.end()));
  EXPECT_TRUE(std::equal(iram.begin(), iram.end(), state.iram.begin(), state.iram.end()));
  EXPECT_EQ(code[kSmallFlash - 1], 0x9C);
  EXPECT_EQ(code[kSmallFlash], 0xFF) << "beyond the flash the code space reads erased";
  EXPECT_EQ(xdata[0x1234], 0x55) << "MOVX of the program";
  EXPECT_EQ(xdata[0xFFFF], 0x77);
  EXPECT_EQ(iram[0x1D], 0x66) << "R5 of bank 3";
  EXPECT_EQ(iram[0xC0], 0x3E);
}

}  // namespace
}  // namespace morvid::core8051::test
