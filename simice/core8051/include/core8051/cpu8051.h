// One simulated MCS-51 CPU: the instruction set, internal RAM with its four
// register banks, the SFR space, code memory, external data, timers 0 and 1,
// the two-level interrupt system and a serial port whose transmitter finishes
// at once.
//
// The object owns all of its state: no globals, no threads. Create one per
// simulated target. None of the calls allocate except the constructor and the
// serial transmit log (amortised append).
//
// Address spaces seen through this interface:
//   code      0x0000 up to CodeSize()-1, loadable and writable; bytes beyond
//             CodeSize() read as 0xFF (unprogrammed flash) and cannot be written.
//   direct    0x00-0x7F lower internal RAM, 0x80-0xFF special function registers.
//   indirect  0x00-0xFF internal RAM (0x80-0xFF is the upper RAM, not the SFRs).
//   SFR       0x80-0xFF.
//   xdata     0x0000-0xFFFF external data.
//
// Interrupt acceptance is its own step: when Step() finds an interrupt that
// may be accepted, it performs only the hardware call to the vector (push PC,
// jump, raise the in-service level) and returns 2 machine cycles with
// StepResult::interruptEntry set; the instruction at the vector runs on the
// next step. Breakpoints therefore see the vector address like any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace morvid::core8051 {

inline constexpr std::uint32_t kMaxCodeSize = 0x10000;
inline constexpr std::uint32_t kXdataSize = 0x10000;
inline constexpr std::size_t kInternalRamSize = 0x100;
inline constexpr std::size_t kMaxBreakpoints = 5;

// Addresses of the standard special function registers.
namespace sfr {
inline constexpr std::uint8_t P0 = 0x80;
inline constexpr std::uint8_t SP = 0x81;
inline constexpr std::uint8_t DPL = 0x82;
inline constexpr std::uint8_t DPH = 0x83;
inline constexpr std::uint8_t PCON = 0x87;
inline constexpr std::uint8_t TCON = 0x88;
inline constexpr std::uint8_t TMOD = 0x89;
inline constexpr std::uint8_t TL0 = 0x8A;
inline constexpr std::uint8_t TL1 = 0x8B;
inline constexpr std::uint8_t TH0 = 0x8C;
inline constexpr std::uint8_t TH1 = 0x8D;
inline constexpr std::uint8_t P1 = 0x90;
inline constexpr std::uint8_t SCON = 0x98;
inline constexpr std::uint8_t SBUF = 0x99;
inline constexpr std::uint8_t P2 = 0xA0;
inline constexpr std::uint8_t IE = 0xA8;
inline constexpr std::uint8_t P3 = 0xB0;
inline constexpr std::uint8_t IP = 0xB8;
inline constexpr std::uint8_t PSW = 0xD0;
inline constexpr std::uint8_t ACC = 0xE0;
inline constexpr std::uint8_t B = 0xF0;
}  // namespace sfr

// Bits of PSW.
namespace psw {
inline constexpr std::uint8_t P = 0x01;
inline constexpr std::uint8_t OV = 0x04;
inline constexpr std::uint8_t RS0 = 0x08;
inline constexpr std::uint8_t RS1 = 0x10;
inline constexpr std::uint8_t BANK_MASK = RS1 | RS0;
inline constexpr std::uint8_t AC = 0x40;
inline constexpr std::uint8_t CY = 0x80;
}  // namespace psw

struct StepResult {
  std::uint32_t cycles = 0;     // machine cycles the step took
  bool interruptEntry = false;  // the step was the call to an interrupt vector
};

enum class StopReason : std::uint8_t {
  StepLimit,   // the requested number of steps ran
  Breakpoint,  // the next instruction lies at a breakpoint address
};

struct RunResult {
  StopReason reason = StopReason::StepLimit;
  std::uint64_t steps = 0;   // steps executed (interrupt entries included)
  std::uint64_t cycles = 0;  // machine cycles those steps took
};

// A small fixed set of code addresses at which Run() stops.
class BreakpointSet {
 public:
  // False when the set is full; adding an address already present succeeds.
  bool add(std::uint16_t address) {
    if (contains(address)) return true;
    if (count_ == kMaxBreakpoints) return false;
    addresses_[count_++] = address;
    return true;
  }
  bool remove(std::uint16_t address) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (addresses_[i] == address) {
        addresses_[i] = addresses_[--count_];
        return true;
      }
    }
    return false;
  }
  void clear() { count_ = 0; }
  bool contains(std::uint16_t address) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (addresses_[i] == address) return true;
    }
    return false;
  }
  std::size_t size() const { return count_; }
  std::span<const std::uint16_t> addresses() const { return {addresses_.data(), count_}; }

 private:
  std::array<std::uint16_t, kMaxBreakpoints> addresses_{};
  std::size_t count_ = 0;
};

struct Ops;  // the instruction handlers (internal)

class Cpu8051 {
 public:
  // codeSize is the chip's flash size in bytes, 1 to 64 KB; values outside
  // that range are clamped to it. Memories start zeroed (code reads 0xFF),
  // registers in their reset state.
  explicit Cpu8051(std::uint32_t codeSize = kMaxCodeSize);

  Cpu8051(const Cpu8051&) = delete;
  Cpu8051& operator=(const Cpu8051&) = delete;
  Cpu8051(Cpu8051&&) noexcept = default;
  Cpu8051& operator=(Cpu8051&&) noexcept = default;

  // Hardware reset: PC 0, SFRs to their reset values (SP 0x07, ports 0xFF,
  // the rest 0), no interrupt in service, cycle count 0. Internal RAM, external
  // data and code are kept, as on the real part.
  void Reset();
  // Zeroes internal RAM and external data (code is not touched).
  void ClearDataMemories();
  // Power off and on: the state the constructor leaves, with the same code
  // size (code erased, data memories zeroed, serial output cleared, registers
  // in their reset state), without allocating.
  void PowerCycle();

  std::uint32_t CodeSize() const { return codeSize_; }
  // Copies bytes into code memory. False, and nothing written, when the range
  // does not fit below CodeSize().
  bool LoadCode(std::uint32_t address, std::span<const std::uint8_t> bytes);
  std::uint8_t ReadCode(std::uint16_t address) const { return code_[address]; }
  // False when address is not below CodeSize().
  bool WriteCode(std::uint16_t address, std::uint8_t value);

  // Direct space: below 0x80 internal RAM, from 0x80 the SFRs (same as
  // ReadSfr / WriteSfr). Writes have the CPU's side effects (PSW selects the
  // register bank, SBUF transmits, IE/IP hold off the next interrupt).
  std::uint8_t ReadDirect(std::uint8_t address) const;
  void WriteDirect(std::uint8_t address, std::uint8_t value);
  // Indirect space: all 256 bytes of internal RAM.
  std::uint8_t ReadIndirect(std::uint8_t address) const { return iram_[address]; }
  void WriteIndirect(std::uint8_t address, std::uint8_t value) { iram_[address] = value; }
  // SFR space 0x80-0xFF. Addresses below 0x80 are not SFRs: reads give 0,
  // writes are ignored. PSW reads with P as the parity of A.
  std::uint8_t ReadSfr(std::uint8_t address) const;
  void WriteSfr(std::uint8_t address, std::uint8_t value);

  std::uint8_t ReadXdata(std::uint16_t address) const { return xdata_[address]; }
  void WriteXdata(std::uint16_t address, std::uint8_t value) { xdata_[address] = value; }

  // Whole memories at once, for copying and comparing them in bulk: the 64 KB
  // code space as ReadCode reads it (0xFF from CodeSize() on), external data,
  // and internal RAM as the indirect space. The views live as long as the
  // object and show later writes; assigning another core to it ends them.
  std::span<const std::uint8_t, kMaxCodeSize> CodeSpace() const {
    return std::span<const std::uint8_t, kMaxCodeSize>(code_.get(), kMaxCodeSize);
  }
  std::span<const std::uint8_t, kXdataSize> XdataSpace() const {
    return std::span<const std::uint8_t, kXdataSize>(xdata_.get(), kXdataSize);
  }
  std::span<const std::uint8_t, kInternalRamSize> InternalRam() const { return iram_; }

  std::uint16_t Pc() const { return pc_; }
  void SetPc(std::uint16_t address) { pc_ = address; }

  // Register shortcuts (PSW with the current parity; R0-R7 of the bank PSW selects).
  std::uint8_t A() const { return sfr_[SfrIndex(sfr::ACC)]; }
  std::uint8_t B() const { return sfr_[SfrIndex(sfr::B)]; }
  std::uint8_t Psw() const;
  std::uint8_t Sp() const { return sfr_[SfrIndex(sfr::SP)]; }
  std::uint16_t Dptr() const;
  std::uint8_t Reg(unsigned n) const { return iram_[bank_ + (n & 7u)]; }

  // Executes one instruction, or accepts one interrupt (see the file comment).
  StepResult Step();

  // Steps until maxSteps steps have run or the next instruction lies at an
  // address of breakpoints. The instruction at the starting PC always runs,
  // so a run resumed at a breakpoint moves on. maxSteps 0 runs nothing.
  RunResult Run(std::uint64_t maxSteps, const BreakpointSet& breakpoints);

  // True when the next Step() will be an interrupt entry.
  bool InterruptPending() const;

  // Machine cycles since reset.
  std::uint64_t Cycles() const { return cycles_; }

  // In-service interrupt levels: bit 0 low priority, bit 1 high priority.
  std::uint8_t InterruptLevels() const { return inService_; }

  // Bytes written to SBUF since construction or ClearSerialOutput().
  const std::string& SerialOutput() const { return serialOut_; }
  void ClearSerialOutput() { serialOut_.clear(); }
  // The byte the next read of SBUF returns (the receive buffer).
  void SetSerialReceiveBuffer(std::uint8_t value) { sbufRx_ = value; }

 private:
  friend struct Ops;

  static constexpr std::size_t SfrIndex(std::uint8_t address) { return address & 0x7Fu; }

  void ExecuteOne(StepResult& result);
  bool AcceptInterrupt();
  int SelectInterrupt(std::uint8_t& level) const;
  void TickTimers(std::uint32_t cycles);
  void UpdateTimerActivity();

  std::unique_ptr<std::uint8_t[]> code_;
  std::unique_ptr<std::uint8_t[]> xdata_;
  std::array<std::uint8_t, kInternalRamSize> iram_{};
  std::array<std::uint8_t, 0x80> sfr_{};
  std::string serialOut_;
  std::uint64_t cycles_ = 0;
  std::uint32_t codeSize_ = kMaxCodeSize;
  std::uint16_t pc_ = 0;
  std::uint8_t bank_ = 0;          // internal RAM address of R0
  std::uint8_t inService_ = 0;     // interrupt levels in service
  std::uint8_t sbufRx_ = 0;
  bool timersActive_ = false;      // TR0 or TR1 set
  bool interruptHold_ = false;     // RETI or an IE/IP write: one more instruction first
};

}  // namespace morvid::core8051
