// CPU cost of one ICE command through KVCommInterface (block building, the
// request, result mapping) with a device manager that answers at once, and the
// CRC-16 throughput.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kvcomm/KVCommInterface.h"

namespace {

// A device manager whose every call succeeds at once, so only KVCommInterface's own work is timed.
class InstantManager final : public kvusb::I_KVMassStorageDeviceManager {
 public:
  int SetScsiIdentity(const char*, const char*) override { return 1; }
  kvusb::KVResult Enumerate() override { return kvusb::kResultOk; }
  int GetDeviceCount() override { return 1; }
  std::string GetDeviceSerial(int) override { return "BENCH"; }
  int SelectBySerial(const char*) override { return 1; }
  int ReleaseIndex(int) override { return 1; }
  kvusb::KVResult ExecuteCommand(const uint8_t* cdb, int, uint8_t* buffer, uint32_t length, uint32_t,
                                 uint16_t) override {
    // Buffers shorter than 2 bytes get nothing written.
    if (buffer != nullptr && length >= 2) {
      buffer[0] = 0x10;  // halted, checksum low byte
      // The answer's second byte echoes the second CDB byte.
      buffer[1] = cdb[1];
    }
    benchmark::DoNotOptimize(buffer);
    return kvusb::kResultOk;
  }
  uint32_t GetLastOsError() override { return 0; }
  uint32_t GetLastSense() override { return 0; }
};

// Every benchmark builds a fresh link set to transfer mode 5 and finished with FinishEntry, so no
// state carries over between benchmarks.
std::unique_ptr<kvcomm::KVCommInterface> MakeLink() {
  auto link = std::make_unique<kvcomm::KVCommInterface>(std::make_unique<InstantManager>());
  link->SetTransferMode(5);
  link->FinishEntry();
  return link;
}

void BM_SendControl(benchmark::State& state) {
  auto link = MakeLink();
  for (auto _ : state) benchmark::DoNotOptimize(link->SendControl(1));
}
BENCHMARK(BM_SendControl);

void BM_ReadStatus(benchmark::State& state) {
  auto link = MakeLink();
  uint16_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(link->ReadStatus(value, 1));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadStatus);

void BM_ReadTargetByte(benchmark::State& state) {
  auto link = MakeLink();
  uint8_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(link->ReadTargetByte(0x400D, value));
}
BENCHMARK(BM_ReadTargetByte);

void BM_ReadMemory256(benchmark::State& state) {
  auto link = MakeLink();
  // The memory type is set once, before the timed AccessMemory calls, and stays in force for every
  // iteration.
  link->SetMemoryType(kvcomm::kMemoryXdata);
  uint8_t out[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(link->AccessMemory(out, 0x01000000, sizeof out, false));
    // ClobberMemory keeps the reads into out from being discarded.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReadMemory256);

void BM_WriteMemory256(benchmark::State& state) {
  auto link = MakeLink();
  link->SetMemoryType(kvcomm::kMemoryXdata);
  uint8_t in[256] = {};
  // Each iteration writes the same 256 zero bytes.
  for (auto _ : state) benchmark::DoNotOptimize(link->AccessMemory(in, 0x01000000, sizeof in, true));
}
BENCHMARK(BM_WriteMemory256);

void BM_GetFlashCrc(benchmark::State& state) {
  auto link = MakeLink();
  // This times GetFlashCrc's request and result handling against the instant answer.
  for (auto _ : state) benchmark::DoNotOptimize(link->GetFlashCrc());
}
BENCHMARK(BM_GetFlashCrc);


}  // namespace

BENCHMARK_MAIN();
