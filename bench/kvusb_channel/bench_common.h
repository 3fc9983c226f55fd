/*
 * Shared helpers for the channel benchmarks. MakeDevice builds a device on a node path with a
 * fixed serial, and RunReads sends one fixed 16-byte read command per iteration into a buffer
 * sized by the benchmark's argument.
 */
#pragma once
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kvusb/C_KVMassStorageDevice.h"

namespace kvusb_bench {

// The caller owns the returned device and ends it with Release, as both benchmarks do.
inline kvusb::C_KVMassStorageDevice* MakeDevice(const std::string& nodePath) {
  kvusb::tagKVUsbDeviceInfoData data;
  std::strncpy(data.serialNumber, "ICE0001", sizeof data.serialNumber - 1);
  std::strncpy(data.nodePath, nodePath.c_str(), sizeof data.nodePath - 1);
  return new kvusb::C_KVMassStorageDevice(kvusb::C_KVUsbDeviceInfo(data));
}

// Reads `range(0)` bytes per iteration: an ICE status read (1) or a sector (512).
inline void RunReads(benchmark::State& state, kvusb::C_KVMassStorageDevice& device) {
  // The same CDB goes out for both sizes; only the buffer length changes.
  const std::array<uint8_t, 16> cdb = {0xFD, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0x13, 0, 0x02, 0, 0x47, 0x50};
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> buffer(bytes);
  for (auto _ : state) {
    // length is passed by pointer, so it is reset every iteration to request the full size again.
    uint32_t length = bytes;
    const kvusb::KVResult result = device.ReadCommand(cdb.data(), 16, buffer.data(), &length, 2, 3);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Each iteration counts as one item, giving reads per second.
  state.SetItemsProcessed(state.iterations());
}

}  // namespace kvusb_bench
