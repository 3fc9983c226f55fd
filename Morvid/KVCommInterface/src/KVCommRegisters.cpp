// The CPU register record: SP, DPL, DPH, PSW, ACC and B travel inside the
// 128-byte image of the special function registers, R0-R7 as the 8 bytes of
// the register bank PSW selects.
#include <cstring>

#include "kvcomm/KVCommInterface.h"

namespace kvcomm {
namespace {

constexpr uint32_t kSfrImageAddress = 0xF0000080;  // direct space, SFR 0x80
constexpr uint32_t kRegisterBanksAddress = 0xF0000000;
constexpr uint32_t kRegisterBanksSize = 32;
constexpr uint32_t kBankRegisters = 8;
constexpr uint8_t kBankSelectMask = 0x18;  // PSW RS1:RS0, already scaled to the bank's offset
constexpr uint8_t kSfrBase = 0x80;

namespace sfr {
constexpr uint8_t kSp = 0x81;
constexpr uint8_t kDpl = 0x82;
constexpr uint8_t kDph = 0x83;
constexpr uint8_t kPsw = 0xD0;
constexpr uint8_t kAcc = 0xE0;
constexpr uint8_t kB = 0xF0;
}  // namespace sfr

uint8_t& At(uint8_t* image, uint8_t sfrAddress) { return image[sfrAddress - kSfrBase]; }

}  // namespace

KVResult KVCommInterface::AccessRegisters(CpuRegisters& registers, bool write, SectorFetch* banks) {
  SetMemoryType(kMemorySfr);
  KVResult result = AccessMemory(sfrImage_, kSfrImageAddress, kSfrImageSize, false);
  if (result != kvusb::kResultOk) return result;

  if (!write) {
    registers.sp = At(sfrImage_, sfr::kSp);
    registers.dpl = At(sfrImage_, sfr::kDpl);
    registers.dph = At(sfrImage_, sfr::kDph);
    registers.psw = At(sfrImage_, sfr::kPsw);
    registers.acc = At(sfrImage_, sfr::kAcc);
    registers.b = At(sfrImage_, sfr::kB);
    SetMemoryType(kMemoryDirectRam);
    uint8_t bankBytes[kRegisterBanksSize] = {};
    result = AccessMemory(bankBytes, kRegisterBanksAddress, kRegisterBanksSize, false, banks);
    if (result != kvusb::kResultOk) return result;
    std::memcpy(registers.r, bankBytes + (registers.psw & kBankSelectMask), kBankRegisters);
    return kvusb::kResultOk;
  }

  At(sfrImage_, sfr::kSp) = registers.sp;
  At(sfrImage_, sfr::kDpl) = registers.dpl;
  At(sfrImage_, sfr::kDph) = registers.dph;
  At(sfrImage_, sfr::kPsw) = registers.psw;
  At(sfrImage_, sfr::kAcc) = registers.acc;
  At(sfrImage_, sfr::kB) = registers.b;
  result = AccessMemory(sfrImage_, kSfrImageAddress, kSfrImageSize, true);
  if (result != kvusb::kResultOk) return result;
  SetMemoryType(kMemoryDirectRam);
  return AccessMemory(registers.r, kRegisterBanksAddress + (registers.psw & kBankSelectMask), kBankRegisters, true);
}

}  // namespace kvcomm
