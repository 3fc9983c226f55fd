// Memory spaces, SFR side effects and the fetch-execute loop.
#include "core8051/cpu8051.h"

#include <algorithm>
#include <bit>

#include "core8051/opcode_table.h"

namespace morvid::core8051 {
namespace {

// Code bytes outside any loaded image read as this value after PowerCycle, including the part of
// the buffer beyond codeSize_.
constexpr std::uint8_t kErasedFlash = 0xFF;
// Push increments SP before storing, so after reset the first pushed byte lands at internal RAM
// 0x08.
constexpr std::uint8_t kResetSp = 0x07;
constexpr std::uint8_t kPortResetValue = 0xFF;
// EA, bit 7 of IE; Step consults AcceptInterrupt only while it is set.
constexpr std::uint8_t kIeEa = 0x80;
// TI, bit 1 of SCON; every SBUF write sets it at once.
constexpr std::uint8_t kSconTi = 0x02;
constexpr std::uint32_t kInterruptEntryCycles = 2;

}  // namespace

// The code buffer is always kMaxCodeSize bytes, and codeSize_ only limits loading and writing. It
// is clamped, so 0 becomes 1 and anything above kMaxCodeSize becomes kMaxCodeSize.
Cpu8051::Cpu8051(std::uint32_t codeSize)
    : code_(std::make_unique<std::uint8_t[]>(kMaxCodeSize)),
      xdata_(std::make_unique<std::uint8_t[]>(kXdataSize)),
      codeSize_(std::clamp<std::uint32_t>(codeSize, 1, kMaxCodeSize)) {
  PowerCycle();
}

// Unlike Reset, this also erases code to 0xFF, zeroes internal and external RAM and drops the
// captured serial output.
void Cpu8051::PowerCycle() {
  std::fill_n(code_.get(), kMaxCodeSize, kErasedFlash);
  ClearDataMemories();
  serialOut_.clear();
  Reset();
}

// Leaves code, internal RAM and external RAM as they are. Every SFR is zeroed except SP (0x07) and
// the four ports (0xFF).
void Cpu8051::Reset() {
  sfr_.fill(0);
  sfr_[SfrIndex(sfr::SP)] = kResetSp;
  sfr_[SfrIndex(sfr::P0)] = kPortResetValue;
  sfr_[SfrIndex(sfr::P1)] = kPortResetValue;
  sfr_[SfrIndex(sfr::P2)] = kPortResetValue;
  sfr_[SfrIndex(sfr::P3)] = kPortResetValue;
  pc_ = 0;
  bank_ = 0;
  inService_ = 0;
  sbufRx_ = 0;
  cycles_ = 0;
  timersActive_ = false;
  interruptHold_ = false;
}

void Cpu8051::ClearDataMemories() {
  iram_.fill(0);
  std::fill_n(xdata_.get(), kXdataSize, std::uint8_t{0});
}

bool Cpu8051::LoadCode(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // The checks run in this order so that codeSize_ - address cannot underflow. With a code size of
  // 4096, 8 bytes at 4090 fail because 8 > 6, while an empty span at 4096 succeeds.
  if (address > codeSize_ || bytes.size() > codeSize_ - address) return false;
  std::copy(bytes.begin(), bytes.end(), code_.get() + address);
  return true;
}

bool Cpu8051::WriteCode(std::uint16_t address, std::uint8_t value) {
  if (address >= codeSize_) return false;
  code_[address] = value;
  return true;
}

std::uint8_t Cpu8051::ReadDirect(std::uint8_t address) const {
  return address < 0x80 ? iram_[address] : ReadSfr(address);
}

void Cpu8051::WriteDirect(std::uint8_t address, std::uint8_t value) {
  if (address < 0x80) {
    iram_[address] = value;
  } else {
    WriteSfr(address, value);
  }
}

std::uint8_t Cpu8051::Psw() const {
  // P is computed from A on every read rather than stored. A = 0x07 has three set bits, so P reads
  // 1 whatever the stored P bit holds.
  const std::uint8_t parity = static_cast<std::uint8_t>(std::popcount(A()) & 1);
  return static_cast<std::uint8_t>((sfr_[SfrIndex(sfr::PSW)] & ~psw::P) | parity);
}

std::uint16_t Cpu8051::Dptr() const {
  return static_cast<std::uint16_t>((sfr_[SfrIndex(sfr::DPH)] << 8) | sfr_[SfrIndex(sfr::DPL)]);
}

std::uint8_t Cpu8051::ReadSfr(std::uint8_t address) const {
  // Addresses below 0x80 are internal RAM, not SFRs, so reads here give 0 and writes are dropped.
  if (address < 0x80) return 0;
  switch (address) {
    case sfr::PSW:
      return Psw();
    case sfr::SBUF:
      // SBUF reads return the receive latch, not the byte last written; written bytes go to
      // serialOut_.
      return sbufRx_;
    default:
      return sfr_[SfrIndex(address)];
  }
}

void Cpu8051::WriteSfr(std::uint8_t address, std::uint8_t value) {
  if (address < 0x80) return;
  // The value is stored first and then the side effects run. A PSW write keeps bank_ in step with
  // the bank bits. An IE or IP write sets interruptHold_, so the next Step executes one
  // instruction before any interrupt can be accepted.
  sfr_[SfrIndex(address)] = value;
  switch (address) {
    case sfr::PSW:
      bank_ = value & psw::BANK_MASK;
      break;
    case sfr::SBUF:
      serialOut_.push_back(static_cast<char>(value));
      sfr_[SfrIndex(sfr::SCON)] |= kSconTi;
      break;
    case sfr::TCON:
      UpdateTimerActivity();
      break;
    case sfr::IE:
    case sfr::IP:
      interruptHold_ = true;
      break;
    default:
      break;
  }
}

// Timers count through an instruction's cycles with the control bits it
// found; whatever the instruction writes (TRx, TLx, THx) takes effect at its
// end, as on the real part, so the timers tick before the handler runs.
inline void Cpu8051::ExecuteOne(StepResult& result) {
  const std::uint16_t at = pc_;
  const std::uint8_t op = code_[at];
  const OpcodeInfo& info = kOpcodeTable[op];
  // Operand bytes are fetched with 16-bit wrap, so an instruction at 0xFFFF reads its operands
  // from 0x0000 and 0x0001.
  const std::uint8_t b1 = code_[static_cast<std::uint16_t>(at + 1)];
  const std::uint8_t b2 = code_[static_cast<std::uint16_t>(at + 2)];
  if (timersActive_) TickTimers(info.cycles);
  // The PC is advanced before the handler runs, so branches compute from, and overwrite, the
  // address of the following instruction.
  pc_ = static_cast<std::uint16_t>(at + info.length);
  info.handler(*this, op, b1, b2);
  result.cycles = info.cycles;
}

StepResult Cpu8051::Step() {
  StepResult result;
  // The held step clears the flag and runs one instruction without checking for interrupts.
  if (interruptHold_) {
    interruptHold_ = false;
    ExecuteOne(result);
  } else if ((sfr_[SfrIndex(sfr::IE)] & kIeEa) != 0 && AcceptInterrupt()) {
    result.cycles = kInterruptEntryCycles;
    result.interruptEntry = true;
    if (timersActive_) TickTimers(kInterruptEntryCycles);
  } else {
    ExecuteOne(result);
  }
  cycles_ += result.cycles;
  return result;
}

RunResult Cpu8051::Run(std::uint64_t maxSteps, const BreakpointSet& breakpoints) {
  RunResult result;
  if (breakpoints.size() == 0) {
    // With no breakpoints the filter is skipped entirely and exactly maxSteps steps run.
    for (; result.steps < maxSteps; ++result.steps) result.cycles += Step().cycles;
    result.reason = StopReason::StepLimit;
    return result;
  }
  // Filter on the low address byte so most steps skip the full comparison.
  std::array<bool, 256> mayBreak{};
  // A breakpoint at 0x1234 marks slot 0x34. A PC of 0x5634 then passes the filter but fails
  // contains().
  for (const std::uint16_t address : breakpoints.addresses()) mayBreak[address & 0xFFu] = true;
  while (result.steps < maxSteps) {
    // This is not checked before the first step, so a Run that starts on a breakpoint address
    // executes that instruction instead of stopping at once.
    if (result.steps != 0 && mayBreak[pc_ & 0xFFu] && breakpoints.contains(pc_)) {
      result.reason = StopReason::Breakpoint;
      return result;
    }
    result.cycles += Step().cycles;
    ++result.steps;
  }
  result.reason = StopReason::StepLimit;
  return result;
}

}  // namespace morvid::core8051
