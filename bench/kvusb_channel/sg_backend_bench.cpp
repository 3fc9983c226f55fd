// The channel over the real SG_IO backend (sg_io_hdr building and verdict
// mapping), the ioctl answered in memory; the port is opened on /dev/null.
#include "bench_common.h"
#include "scsi_port_linux_hook.h"

namespace {

int InstantSgIo(int, sg_io_hdr_t* header) {
  header->status = 0;
  header->masked_status = 0;
  header->host_status = 0;
  header->driver_status = 0;
  header->resid = 0;
  header->sb_len_wr = 0;
  return 0;
}

void BM_ChannelReadSgBackend(benchmark::State& state) {
  const morvid::platform::SgIoctlHook previous = morvid::platform::SetSgIoctlHookForTest(&InstantSgIo);
  kvusb::C_KVMassStorageDevice* device = kvusb_bench::MakeDevice("/dev/null");
  if (device->Open() != kvusb::kResultOk) state.SkipWithError("open failed");
  kvusb_bench::RunReads(state, *device);
  device->Release();
  morvid::platform::SetSgIoctlHookForTest(previous);
}
BENCHMARK(BM_ChannelReadSgBackend)->Arg(1)->Arg(512);

}  // namespace
