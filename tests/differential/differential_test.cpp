// Runs sdcc-compiled programs in the core and in s51, one step at a time,
// and compares the register state after every step and both RAMs at the end.
//
// Known s51 behaviours handled here and nowhere else:
//  * After a direct write to PSW, s51 keeps the written P bit until A next
//    changes; while its P disagrees with the parity of its own A after such a
//    write, P is left out of the comparison.
//  * s51 accepts an interrupt at the end of the step whose instruction made
//    it acceptable and runs the call to the vector and the vector's first
//    instruction in that same step; the core's separate interrupt-entry step
//    and the instruction after it are folded into the step before.
//  * s51 starts both RAMs with pseudo-random bytes; the command file zeroes them.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "core8051/cpu8051.h"
#include "core8051/opcode_table.h"
#include "hexloader/HexData.h"
#include "s51_runner.h"

namespace morvid::differential {
namespace {

using core8051::Cpu8051;

// Every program writes this marker as its last act before idling.
constexpr std::uint16_t kDoneAddress = 0xFFF0;
constexpr std::uint8_t kDoneMarker = 0x5A;

struct ProgramCase {
  const char* name;
  std::uint32_t steps;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

CpuState StateOf(const Cpu8051& cpu) {
  CpuState s;
  s.pc = cpu.Pc();
  s.a = cpu.A();
  s.b = cpu.B();
  s.psw = cpu.Psw();
  s.sp = cpu.Sp();
  s.dptr = cpu.Dptr();
  for (unsigned i = 0; i < 8; ++i) s.r[i] = cpu.Reg(i);
  return s;
}

// True when the instruction at the PC writes PSW through its direct address
// or one of its bits.
bool WritesPswDirectly(const Cpu8051& cpu) {
  constexpr std::uint8_t kPsw = core8051::sfr::PSW;
  const std::uint8_t op = cpu.ReadCode(cpu.Pc());
  const std::uint8_t b1 = cpu.ReadCode(static_cast<std::uint16_t>(cpu.Pc() + 1));
  const std::uint8_t b2 = cpu.ReadCode(static_cast<std::uint16_t>(cpu.Pc() + 2));
  switch (op) {
    case 0x05: case 0x15: case 0x42: case 0x43: case 0x52: case 0x53: case 0x62: case 0x63:
    case 0x75: case 0x86: case 0x87: case 0xC5: case 0xD0: case 0xD5: case 0xF5:
      return b1 == kPsw;
    case 0x85:
      return b2 == kPsw;
    case 0x10: case 0x92: case 0xB2: case 0xC2: case 0xD2:
      return (b1 & 0xF8) == kPsw;
    default:
      return op >= 0x88 && op <= 0x8F && b1 == kPsw;
  }
}

std::string DescribeInstruction(const Cpu8051& cpu, std::uint16_t at) {
  const auto& info = core8051::kOpcodeTable[cpu.ReadCode(at)];
  char text[80];
  std::snprintf(text, sizeof text, "%04x: %s", at, info.mnemonic);
  return text;
}

class Differential : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Differential, MatchesS51AfterEveryStep) {
  const ProgramCase& program = GetParam();
  ASSERT_TRUE(S51Available()) << "s51 was not found (command '" << S51Command()
                              << "'); install the package sdcc-ucsim or point MORVID_S51 at it";
  const std::filesystem::path ihx = std::filesystem::path(MORVID_DIFF_PROGRAM_DIR) / (std::string(program.name) + ".ihx");
  const hexloader::HexData parsed = hexloader::LoadHexFile(ihx.string(), hexloader::HexMode::kStrict);
  ASSERT_EQ(parsed.outcome.result, hexloader::kConvertOk) << ihx << ": " << parsed.outcome.message;

  S51Result reference;
  std::string error;
  ASSERT_TRUE(RunS51(ihx, program.steps, MORVID_DIFF_WORK_DIR, reference, error)) << error;

  Cpu8051 cpu;
  for (const hexloader::HexBlock& record : parsed.records) {
    ASSERT_TRUE(cpu.LoadCode(record.address, record.bytes)) << ihx << ": data at " << record.address << " beyond the code";
  }
  ASSERT_EQ(FormatState(StateOf(cpu)), FormatState(reference.states[0])) << "state after reset";

  bool staleParityPossible = false;
  for (std::uint32_t i = 1; i <= program.steps; ++i) {
    const std::uint16_t at = cpu.Pc();
    bool wrotePsw = WritesPswDirectly(cpu);
    cpu.Step();
    while (cpu.InterruptPending()) {
      ASSERT_TRUE(cpu.Step().interruptEntry);
      wrotePsw = wrotePsw || WritesPswDirectly(cpu);
      cpu.Step();
    }
    const CpuState mine = StateOf(cpu);
    CpuState theirs = reference.states[i];
    const bool theirParityHolds = (theirs.psw & core8051::psw::P) == (std::popcount(theirs.a) & 1);
    if (wrotePsw) staleParityPossible = true;
    if (theirParityHolds) staleParityPossible = false;
    if (!theirParityHolds && staleParityPossible) {
      theirs.psw = static_cast<std::uint8_t>((theirs.psw & ~core8051::psw::P) | (mine.psw & core8051::psw::P));
    }
    ASSERT_EQ(FormatState(mine), FormatState(theirs))
        << "step " << i << " after " << DescribeInstruction(cpu, at) << "\n  before: "
        << FormatState(reference.states[i - 1]) << "\n  fields: pc a b psw sp dptr r0..r7";
  }

  for (std::size_t address = 0; address < reference.iram.size(); ++address) {
    ASSERT_EQ(cpu.ReadIndirect(static_cast<std::uint8_t>(address)), reference.iram[address])
        << "internal RAM at 0x" << std::hex << address;
  }
  for (std::size_t address = 0; address < kXramSize; ++address) {
    ASSERT_EQ(cpu.ReadXdata(static_cast<std::uint16_t>(address)), reference.xram[address])
        << "external data at 0x" << std::hex << address;
  }
  EXPECT_EQ(cpu.ReadXdata(kDoneAddress), kDoneMarker)
      << program.name << " did not finish within " << program.steps << " steps";
}

INSTANTIATE_TEST_SUITE_P(Programs, Differential,
                         ::testing::Values(ProgramCase{"arith", 7000}, ProgramCase{"bits", 1500},
                                           ProgramCase{"jumps", 3500}, ProgramCase{"memory", 5000},
                                           ProgramCase{"timer_irq", 3500}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvid::differential
