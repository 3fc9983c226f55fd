// The channel's own work per command: argument checks, port snapshot,
// reference hold, request, result mapping, the (switched off) log.
#include <memory>

#include "bench_common.h"
#include "kvusb/I_KVDeviceSource.h"
#include "morvid/platform/scsi_port.h"

namespace {

using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;

class InstantPort final : public morvid::platform::ScsiPort {
 public:
  ScsiOutcome Execute(const ScsiRequest& request) override {
    ScsiOutcome outcome;
    outcome.osCallSucceeded = true;
    outcome.transferred = request.dataLength;
    return outcome;
  }
};

// Lists nothing and opens "bench:instant" as a port answered in memory.
class InstantSource final : public kvusb::I_KVDeviceSource {
 public:
  bool CollectDevices(const kvusb::tagKVMassStorageFilter&, std::vector<kvusb::C_KVUsbDeviceInfo>*,
                      uint32_t*) override {
    return true;
  }
  bool OpenDevice(const std::string& path, std::unique_ptr<morvid::platform::ScsiPort>* port, uint32_t*) override {
    if (path != "bench:instant") return false;
    *port = std::make_unique<InstantPort>();
    return true;
  }
};

void BM_ChannelReadFakePort(benchmark::State& state) {
  InstantSource source;
  kvusb::RegisterExtraDeviceSource(&source);
  kvusb::C_KVMassStorageDevice* device = kvusb_bench::MakeDevice("bench:instant");
  if (device->Open() != kvusb::kResultOk) state.SkipWithError("open failed");
  kvusb_bench::RunReads(state, *device);
  device->Release();
  kvusb::UnregisterExtraDeviceSource(&source);
}
BENCHMARK(BM_ChannelReadFakePort)->Arg(1)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
