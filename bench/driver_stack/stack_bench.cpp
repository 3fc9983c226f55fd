// ICE commands through KVCommInterface -> C_KVMassStorageDeviceManager ->
// C_KVMassStorageDevice -> Linux SG_IO backend, whose ioctl is answered in
// memory: what the driver itself spends per command, without the USB round
// trip (about 2 ms at full speed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kvcomm/KVCommInterface.h"
#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/KVDeviceIdentity.h"
#include "kvusb/KVDeviceManagerFactory.h"
#include "scsi_port_linux_hook.h"

namespace {

// One ICE-like disk whose node is /dev/null (opened read-write; every SG_IO
// goes to the hook).
class BenchSource final : public kvusb::I_KVDeviceSource {
 public:
  // Yields one device with fixed identity strings. Its node is /dev/null, which can be opened on
  // Linux, so the backend gets a descriptor whose ioctls the hook takes.
  bool CollectDevices(const kvusb::tagKVMassStorageFilter&, std::vector<kvusb::C_KVUsbDeviceInfo>* records,
                      uint32_t*) override {
    kvusb::tagKVUsbDeviceInfoData data;
    std::snprintf(data.serialNumber, sizeof data.serialNumber, "BENCH00000000001");
    std::snprintf(data.scsiVendor, sizeof data.scsiVendor, "DEVERUR");
    std::snprintf(data.scsiProduct, sizeof data.scsiProduct, "USB-MSDC_DISK_A");
    std::snprintf(data.hardwareId, sizeof data.hardwareId, "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_0100");
    std::snprintf(data.nodePath, sizeof data.nodePath, "/dev/null");
    records->emplace_back(data);
    return true;
  }
};

// The ICE's answers: halted status, zero-filled data.
int AnswerInMemory(int, sg_io_hdr_t* header) {
  // Only transfers from the device get data, zeroed over dxfer_len. A command beginning 0xFD 0x03
  // with room for two bytes gets 0x10 in its first byte.
  if (header->dxfer_direction == SG_DXFER_FROM_DEV && header->dxferp != nullptr) {
    std::memset(header->dxferp, 0, header->dxfer_len);
    const uint8_t* cdb = header->cmdp;
    if (cdb[0] == 0xFD && cdb[1] == 0x03 && header->dxfer_len >= 2) static_cast<uint8_t*>(header->dxferp)[0] = 0x10;
  }
  // Every status field and resid are cleared, so the backend sees each command complete in full,
  // and 0 is ioctl success.
  header->status = 0;
  header->masked_status = 0;
  header->host_status = 0;
  header->driver_status = 0;
  header->resid = 0;
  header->sb_len_wr = 0;
  return 0;
}

// The hook and the source are installed before FindDevices and removed in reverse in the
// destructor.
struct Stack {
  BenchSource source;
  kvcomm::KVCommInterface link{kvusb::CreateMassStorageDeviceManager()};
  bool ready = false;

  Stack() {
    morvid::platform::SetSgIoctlHookForTest(&AnswerInMemory);
    kvusb::RegisterExtraDeviceSource(&source);
    link.SetTransferMode(5);
    link.SetDefaultScsiIdentity();
    // Ready only when exactly one device is found, the one BenchSource reports.
    ready = link.FindDevices() == 1;  // prints its search before the report
  }
  ~Stack() {
    kvusb::UnregisterExtraDeviceSource(&source);
    morvid::platform::SetSgIoctlHookForTest(nullptr);
  }
};

Stack& TheStack() {
  // Built once, at the first benchmark's call, and shared by all three benchmarks until the
  // process exits.
  static Stack stack;
  return stack;
}

void BM_ReadStatus(benchmark::State& state) {
  Stack& stack = TheStack();
  // A skip before the loop means Google Benchmark never enters the loop body.
  if (!stack.ready) state.SkipWithError("no device found");
  uint16_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(stack.link.ReadStatus(value, kvcomm::kStatusRunState));
}
BENCHMARK(BM_ReadStatus);

void BM_SetBreakpoint(benchmark::State& state) {
  Stack& stack = TheStack();
  if (!stack.ready) state.SkipWithError("no device found");
  // The same address every iteration; the hook answers each command with success.
  for (auto _ : state) benchmark::DoNotOptimize(stack.link.SetBreakpoint(0xFF000100u, 1, 1));
}
BENCHMARK(BM_SetBreakpoint);

void BM_SectorRead256(benchmark::State& state) {
  Stack& stack = TheStack();
  if (!stack.ready) state.SkipWithError("no device found");
  std::vector<uint8_t> buffer(256);
  // Called once, outside the timed loop. The memory type is selected inside the loop, so its cost
  // is part of each measured read.
  stack.link.FinishEntry();
  for (auto _ : state) {
    stack.link.SetMemoryType(kvcomm::kMemoryXdata);
    benchmark::DoNotOptimize(stack.link.AccessMemory(buffer.data(), 0x01000000u, 256, false));
  }
}
BENCHMARK(BM_SectorRead256);

}  // namespace

// Defines main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
