// Timers 0 and 1 and the two-level interrupt controller.
//
// Timers count machine cycles while TRx is set and C/Tx is clear. The INTx
// and Tx pins are modelled as permanently high: GATE never stops a timer and
// counter mode (C/Tx set) never counts. External interrupt flags IE0/IE1
// therefore only rise when software sets them; they are cleared when their
// interrupt is accepted in either trigger mode, as a pin that has gone
// inactive would leave them.
#include "core8051/cpu8051.h"
#include "ops.h"

namespace morvid::core8051 {
namespace {

namespace tcon {
constexpr std::uint8_t IE0 = 0x02;
constexpr std::uint8_t IE1 = 0x08;
constexpr std::uint8_t TR0 = 0x10;
constexpr std::uint8_t TF0 = 0x20;
constexpr std::uint8_t TR1 = 0x40;
constexpr std::uint8_t TF1 = 0x80;
}  // namespace tcon

namespace tmod {
constexpr std::uint8_t MODE_MASK = 0x03;
constexpr std::uint8_t COUNTER = 0x04;
constexpr unsigned TIMER1_SHIFT = 4;
constexpr std::uint8_t MODE_13BIT = 0;
constexpr std::uint8_t MODE_16BIT = 1;
constexpr std::uint8_t MODE_AUTO_RELOAD = 2;
constexpr std::uint8_t MODE_SPLIT = 3;
}  // namespace tmod

constexpr std::uint8_t kSconRiTi = 0x03;
constexpr std::uint8_t kIeEa = 0x80;
constexpr unsigned kSourceCount = 5;
constexpr std::uint8_t kSourceMask = 0x1F;  // IE/IP bits of the five sources
constexpr std::uint8_t kLevelLow = 0x01;
constexpr std::uint8_t kLevelHigh = 0x02;
constexpr std::uint16_t kFirstVector = 0x0003;
constexpr std::uint16_t kVectorSpacing = 8;

// TCON flag cleared on acceptance, per source in IE bit order (0 = none:
// the serial flags stay for software to clear).
constexpr std::uint8_t kClearedOnAcceptance[kSourceCount] = {tcon::IE0, tcon::TF0, tcon::IE1, tcon::TF1, 0};

std::uint8_t requestFlags(std::uint8_t tconValue, std::uint8_t sconValue) {
  std::uint8_t requests = 0;
  if (tconValue & tcon::IE0) requests |= 0x01;
  if (tconValue & tcon::TF0) requests |= 0x02;
  if (tconValue & tcon::IE1) requests |= 0x04;
  if (tconValue & tcon::TF1) requests |= 0x08;
  if (sconValue & kSconRiTi) requests |= 0x10;
  return requests;
}

// Advances one timer in mode 0, 1 or 2 by cycles; true on overflow.
bool CountTimer(std::uint8_t& low, std::uint8_t& high, std::uint8_t mode, std::uint32_t cycles) {
  switch (mode) {
    case tmod::MODE_13BIT: {
      std::uint32_t value = (static_cast<std::uint32_t>(high) << 5) | (low & 0x1Fu);
      value += cycles;
      high = static_cast<std::uint8_t>(value >> 5);
      low = static_cast<std::uint8_t>((low & 0xE0u) | (value & 0x1Fu));
      return value > 0x1FFF;
    }
    case tmod::MODE_16BIT: {
      std::uint32_t value = (static_cast<std::uint32_t>(high) << 8) | low;
      value += cycles;
      high = static_cast<std::uint8_t>(value >> 8);
      low = static_cast<std::uint8_t>(value);
      return value > 0xFFFF;
    }
    default: {  // 8-bit with reload from the high byte
      bool overflow = false;
      for (std::uint32_t i = 0; i < cycles; ++i) {
        if (++low == 0) {
          low = high;
          overflow = true;
        }
      }
      return overflow;
    }
  }
}

bool CountByte(std::uint8_t& value, std::uint32_t cycles) {
  const std::uint32_t sum = value + cycles;
  value = static_cast<std::uint8_t>(sum);
  return sum > 0xFF;
}

}  // namespace

void Cpu8051::UpdateTimerActivity() {
  timersActive_ = (sfr_[SfrIndex(sfr::TCON)] & (tcon::TR0 | tcon::TR1)) != 0;
}

void Cpu8051::TickTimers(std::uint32_t cycles) {
  std::uint8_t& tconReg = sfr_[SfrIndex(sfr::TCON)];
  const std::uint8_t tmodReg = sfr_[SfrIndex(sfr::TMOD)];
  const std::uint8_t mode0 = tmodReg & tmod::MODE_MASK;
  const std::uint8_t mode1 = (tmodReg >> tmod::TIMER1_SHIFT) & tmod::MODE_MASK;
  std::uint8_t& tl0 = sfr_[SfrIndex(sfr::TL0)];
  std::uint8_t& th0 = sfr_[SfrIndex(sfr::TH0)];

  if ((tconReg & tcon::TR0) && !(tmodReg & tmod::COUNTER)) {
    const bool overflow = mode0 == tmod::MODE_SPLIT ? CountByte(tl0, cycles) : CountTimer(tl0, th0, mode0, cycles);
    if (overflow) tconReg |= tcon::TF0;
  }
  // In mode 3 TH0 is a second 8-bit timer run by TR1 that owns TF1.
  if (mode0 == tmod::MODE_SPLIT && (tconReg & tcon::TR1)) {
    if (CountByte(th0, cycles)) tconReg |= tcon::TF1;
  }
  if ((tconReg & tcon::TR1) && !(tmodReg & (tmod::COUNTER << tmod::TIMER1_SHIFT)) && mode1 != tmod::MODE_SPLIT) {
    const bool overflow =
        CountTimer(sfr_[SfrIndex(sfr::TL1)], sfr_[SfrIndex(sfr::TH1)], mode1, cycles);
    if (overflow && mode0 != tmod::MODE_SPLIT) tconReg |= tcon::TF1;
  }
}

// The source the in-service levels allow to interrupt now, highest priority
// first: a high-priority request unless a high-priority handler runs, a low
// one only when no handler runs; within a level the IE bit order decides.
// -1 when there is none.
int Cpu8051::SelectInterrupt(std::uint8_t& level) const {
  const std::uint8_t pending = requestFlags(sfr_[SfrIndex(sfr::TCON)], sfr_[SfrIndex(sfr::SCON)]) &
                               sfr_[SfrIndex(sfr::IE)] & kSourceMask;
  if (pending == 0 || (inService_ & kLevelHigh) != 0) return -1;
  std::uint8_t candidates = pending & sfr_[SfrIndex(sfr::IP)];
  level = kLevelHigh;
  if (candidates == 0) {
    if (inService_ & kLevelLow) return -1;
    candidates = pending;
    level = kLevelLow;
  }
  int source = 0;
  while (((candidates >> source) & 1u) == 0) ++source;
  return source;
}

bool Cpu8051::InterruptPending() const {
  std::uint8_t level = 0;
  return !interruptHold_ && (sfr_[SfrIndex(sfr::IE)] & kIeEa) != 0 && SelectInterrupt(level) >= 0;
}

// Hardware call to the vector of the selected source; clears the timer and
// external flags, raises the in-service level.
bool Cpu8051::AcceptInterrupt() {
  std::uint8_t level = 0;
  const int source = SelectInterrupt(level);
  if (source < 0) return false;
  std::uint8_t& tconReg = sfr_[SfrIndex(sfr::TCON)];
  tconReg = static_cast<std::uint8_t>(tconReg & ~kClearedOnAcceptance[source]);
  Ops::Push(*this, static_cast<std::uint8_t>(pc_));
  Ops::Push(*this, static_cast<std::uint8_t>(pc_ >> 8));
  pc_ = static_cast<std::uint16_t>(kFirstVector + source * kVectorSpacing);
  inService_ |= level;
  return true;
}

// RETI ends the highest level in service; one more instruction runs before
// the next interrupt is accepted.
void Ops::ReturnFromInterrupt(Cpu8051& c) {
  if (c.inService_ & kLevelHigh) {
    c.inService_ &= static_cast<std::uint8_t>(~kLevelHigh);
  } else {
    c.inService_ &= static_cast<std::uint8_t>(~kLevelLow);
  }
  c.interruptHold_ = true;
}

}  // namespace morvid::core8051
