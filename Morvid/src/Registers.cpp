#include "Registers.h"

#include <atomic>
#include <cstring>

#include "CoreState.h"
#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "kvcomm/KVCommInterface.h"

namespace morvid {
namespace {

RegisterBlock g_block{};
std::atomic<uint32_t> g_lastPc{0};
std::atomic<bool> g_valid{false};

constexpr uint32_t kPcSpace = SpaceAddress(MORVID_SPACE_CODE);
constexpr uint32_t kRegisterBankBytes = 0x20;

kvcomm::CpuRegisters ToCpu(const RegisterBlock& block) {
  kvcomm::CpuRegisters cpu;
  std::memcpy(cpu.r, block.r, sizeof cpu.r);
  cpu.sp = block.sp;
  cpu.psw = block.psw;
  cpu.b = block.b;
  cpu.acc = block.acc;
  cpu.dpl = block.dpl;
  cpu.dph = block.dph;
  return cpu;
}

void FromCpu(const kvcomm::CpuRegisters& cpu, RegisterBlock& block) {
  std::memcpy(block.r, cpu.r, sizeof block.r);
  block.sp = cpu.sp;
  block.psw = cpu.psw;
  block.b = cpu.b;
  block.acc = cpu.acc;
  block.dpl = cpu.dpl;
  block.dph = cpu.dph;
}

// Register transfers report nothing to the host; a link-level failure of
// their exchanges (the PC read included) ends debugging.
void CheckLinkAfterTransfer() {
  const kvusb::KVResult link = IceLink().CheckLink();
  if (kvcomm::IsLinkLost(link)) ReportLostLink(link, 0);
}

}  // namespace

// A write from the host changes one register: the others must be the
// target's current values, not a stale copy.
bool RefreshBeforeEdit() {
  if (Core().terminated.load()) return false;
  return g_valid.load() || RefreshRegisters();
}

RegisterBlock& Registers() { return g_block; }
uint32_t LastPc() { return g_lastPc.load(); }
void SetLastPc(uint32_t pc) { g_lastPc.store(pc); }
void InvalidateRegisters() { g_valid.store(false); }
bool RegistersValid() { return g_valid.load(); }

uint32_t ReadPc() {
  uint16_t pc = static_cast<uint16_t>(g_block.pc & 0xFFFF);
  const kvusb::KVResult result = IceLink().ReadStatus(pc, kvcomm::kStatusProgramCounter);  // unchanged on failure
  // The host shows this PC as where the target stopped: a stale one passed
  // off silently would point the user at the wrong code.
  if (kvcomm::IsLinkLost(result)) {
    ReportLostLink(result, 0);
  } else if (result != kvusb::kResultOk) {
    HostError(kPcUnreadableText);
  }
  return (pc & 0xFFFFu) | kPcSpace;
}

bool RefreshRegisters() {
  const CoreState& core = Core();
  if (g_valid.load() || core.targetRunning.load()) return true;
  g_block.pc = ReadPc();
  g_lastPc.store(g_block.pc);
  kvcomm::CpuRegisters cpu = ToCpu(g_block);
  kvcomm::SectorFetch banks;
  const kvusb::KVResult result = IceLink().AccessRegisters(cpu, false, &banks);
  // The register banks are internal RAM: the cache keeps what was read.
  Cache().KeepFetched(banks);
  if (result == kvusb::kResultOk) FromCpu(cpu, g_block);
  CheckLinkAfterTransfer();
  return result == kvusb::kResultOk;
}

bool WriteRegisters(const RegisterBlock& source) {
  if (&source != &g_block) {
    RegisterBlock copy;
    std::memcpy(&copy, &source, sizeof copy);
    std::memcpy(&g_block, &copy, sizeof g_block);
  }
  kvcomm::CpuRegisters cpu = ToCpu(g_block);
  const kvusb::KVResult result = IceLink().AccessRegisters(cpu, true);
  // The register banks changed under the cached copy of internal RAM.
  Cache().CacheInvalidate(SpaceAddress(MORVID_SPACE_IDATA), kRegisterBankBytes);
  CheckLinkAfterTransfer();
  return result == kvusb::kResultOk;
}

uint32_t RegAcc(uint16_t code, uint32_t number, void* value) {
  if (code != 1 && code != 2) return 3;
  if (value == nullptr) return 0;
  if (code == 1) {
    RefreshRegisters();
    if (number <= 7) {
      *static_cast<uint8_t*>(value) = g_block.r[number];
    } else if (number == kRegAcc) {
      *static_cast<uint8_t*>(value) = g_block.acc;
    } else if (number == kRegDptr) {
      *static_cast<uint16_t*>(value) = static_cast<uint16_t>(g_block.dph * 256 + g_block.dpl);
    } else if (number == kRegPc) {
      *static_cast<uint32_t*>(value) = g_block.pc;
    }
    return 0;
  }
  if (number == kRegPc) {
    const uint32_t pc = *static_cast<const uint32_t*>(value);
    g_lastPc.store(pc);
    g_block.pc = pc;
    return 0;
  }
  if (number > 7 && number != kRegAcc && number != kRegDptr) return 0;
  if (!RefreshBeforeEdit()) return 0;
  if (number <= 7) {
    g_block.r[number] = *static_cast<const uint8_t*>(value);
  } else if (number == kRegAcc) {
    g_block.acc = *static_cast<const uint8_t*>(value);
  } else {
    const uint16_t dptr = *static_cast<const uint16_t*>(value);
    g_block.dpl = static_cast<uint8_t>(dptr & 0xFF);
    g_block.dph = static_cast<uint8_t>(dptr >> 8);
  }
  WriteRegisters(g_block);
  return 0;
}

uint32_t AllReg(uint16_t code) {
  switch (code) {
    case 1:
      RefreshRegisters();
      return 0;
    case 2:
      if (WriteRegisters(g_block)) g_valid.store(true);
      return 0;
    default:
      return 3;
  }
}

}  // namespace morvid
