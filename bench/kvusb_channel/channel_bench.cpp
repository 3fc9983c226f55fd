// The channel's own work per command: argument checks, port snapshot,
// reference hold, request, result mapping, the (switched off) log.
#include <memory>

#include "bench_common.h"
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

std::unique_ptr<morvid::platform::ScsiPort> OpenInstant(void*, const std::string& path, uint32_t*, bool* claimed) {
  if (path != "bench:instant") return nullptr;
  *claimed = true;
  return std::make_unique<InstantPort>();
}

void BM_ChannelReadFakePort(benchmark::State& state) {
  morvid::platform::RegisterScsiPortOpener(&OpenInstant, nullptr);
  kvusb::C_KVMassStorageDevice* device = kvusb_bench::MakeDevice("bench:instant");
  if (device->Open() != kvusb::kResultOk) state.SkipWithError("open failed");
  kvusb_bench::RunReads(state, *device);
  device->Release();
  morvid::platform::UnregisterScsiPortOpener(&OpenInstant, nullptr);
}
BENCHMARK(BM_ChannelReadFakePort)->Arg(1)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
