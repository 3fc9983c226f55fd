// Whole downloads (EnumUv351 code 2, AG_Init 0x0313 and 0x0314) of the
// counter example (under 1 KB), a generated 1 KB program, a 20 KB program and
// a generated 32 KB program into a simulated TK7325 that answers at once.
// Wall time is mostly the ICE's; the CPU time is the driver's own (plus the
// simulator's, which does little per command). The counters give the ICE
// commands of one download by kind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "IceSession.h"
#include "hexloader/HexData.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid_exports.h"
#include "simice/simice.h"

namespace {

constexpr int32_t kChipTK7325 = 7;
// Chip code handed to the simulator in Download; the project record names the same chip as
// "C:TK7325".
constexpr uint32_t kFullImageBytes = 0x7FFC;  // everything below the configuration bytes

// The program records that Service hands to the driver. LoadProgram fills them with pointers into
// the blocks of the Program that Download keeps alive, so they are only valid until Download
// returns.
std::vector<MorvidProgramRecord> g_records;

// Registered through AG_Init 0x0312, this walks g_records for service 15 only: null gives the
// first record and each record gives the next. With 3 records, calls with null, &r[0], &r[1] and
// &r[2] return r[0], r[1], r[2] and 0. Other services, or no records, answer 0.
intptr_t Service(uint32_t service, void* data) {
  if (service != 15 || g_records.empty()) return 0;
  const auto* previous = static_cast<const MorvidProgramRecord*>(data);
  if (previous == nullptr) return reinterpret_cast<intptr_t>(&g_records.front());
  // Returning 0 at the last record ends the driver's walk.
  if (previous >= &g_records.back()) return 0;
  return reinterpret_cast<intptr_t>(previous + 1);
}

// A HEX file of `bytes` pseudo-random bytes from address 0, 16 per record.
std::string WriteFullProgram(const std::filesystem::path& path, uint32_t bytes) {
  std::ofstream out(path);
  // The fixed seed makes every run write the same bytes, so timings compare across runs.
  uint32_t state = 1;
  for (uint32_t address = 0; address < bytes; address += 16) {
    // 0x7FFC bytes are 2047 full records of 16 and a last record of 12, which this clamps.
    const uint32_t count = std::min<uint32_t>(16, bytes - address);
    char line[64];
    int at = std::snprintf(line, sizeof line, ":%02X%04X00", count, address);
    // The record checksum covers the count and both address bytes; record type 00 adds nothing.
    uint32_t sum = count + (address >> 8) + (address & 0xFF);
    for (uint32_t i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      // Bits 16 to 23 of the generator state become the data byte.
      const uint32_t value = (state >> 16) & 0xFF;
      sum += value;
      at += std::snprintf(line + at, sizeof line - at, "%02X", value);
    }
    // The checksum is the two's complement of the low byte of the sum. For a sum of 0x1A3 the low
    // byte is 0xA3 and the checksum is 0x5D. The outer & 0xFF turns 0x100 into 0x00 when the low
    // byte is 0.
    std::snprintf(line + at, sizeof line - at, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  // The end-of-file record.
  out << ":00000001FF\n";
  return path.string();
}

struct Program {
  std::vector<std::vector<uint8_t>> blocks;
  uint32_t total = 0;
};

// The file is parsed strictly and merged into contiguous blocks, giving one record per block.
// g_records must be empty on entry, because the second loop pairs record i with block i. Lengths,
// pointers and totals are set only after every block is counted, since total is not known before
// then.
Program LoadProgram(const std::string& path) {
  Program program;
  const hexloader::HexData parsed = hexloader::LoadHexFile(path, hexloader::HexMode::kStrict);
  for (hexloader::HexBlock& block : hexloader::ContiguousBlocks(parsed.records)) {
    program.total += static_cast<uint32_t>(block.bytes.size());
    g_records.push_back(MorvidProgramRecord{block.address, 0, nullptr, 0});
    program.blocks.push_back(std::move(block.bytes));
  }
  for (std::size_t i = 0; i < g_records.size(); ++i) {
    g_records[i].length = static_cast<uint32_t>(program.blocks[i].size());
    g_records[i].bytes = program.blocks[i].data();
    g_records[i].total = program.total;
  }
  return program;
}

void Download(benchmark::State& state, const std::string& sourcePath) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "morvid-download-bench";
  // The folder is cleared first, so copy_file does not fail on a prog.hex left by an earlier run.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(sourcePath, folder / "prog.hex");
  g_records.clear();
  const Program program = LoadProgram(sourcePath);

  // Removing earlier simulated ICEs leaves the one created next as the only one the driver can
  // find.
  simice::UninstallAll();
  simice::IceOptions options;
  options.chipCode = kChipTK7325;
  const std::shared_ptr<simice::SimulatedIce> ice = simice::CreateIces(1, options).front();
  morvid::IceLink().SetSleep([](uint32_t) {});
  AG_Init(0x0312, reinterpret_cast<void*>(&Service));

  auto record = std::make_unique<MorvidProjectRecord>();
  std::memset(record.get(), 0, sizeof *record);
  std::snprintf(record->deviceName1, sizeof record->deviceName1, "C:TK7325");
  // 1792 is 0x700, the same value as kErase | kProgram | kVerify in the verify benchmark.
  std::snprintf(record->optionString, sizeof record->optionString, "-S1 -B115200 -O1792");
  // projectFolder points into folderText. Both live until Download returns, and the trailing ""
  // adds a separator.
  const std::string folderText = (folder / "").string();
  record->projectFolder = folderText.c_str();
  std::snprintf(record->outputPath, sizeof record->outputPath, "%s", (folder / "prog").string().c_str());

  // These hold the counts of the last iteration only.
  uint64_t commands = 0;
  uint64_t flashWrites = 0;
  uint64_t byteWrites = 0;
  for (auto _ : state) {
    ice->ClearCommandLog();
    const uint64_t before = ice->CommandsReceived();
    // Short-circuiting runs each step only if the one before succeeded; EnumUv351 code 2 must
    // answer 8051.
    const bool ok = EnumUv351(record.get(), 2) == 8051 && AG_Init(0x0313, nullptr) == 0 &&
                    AG_Init(0x0314, nullptr) == 0;
    if (!ok) {
      state.SkipWithError("download failed");
      break;
    }
    commands = ice->CommandsReceived() - before;
    flashWrites = byteWrites = 0;
    for (const simice::CommandRecord& command : ice->CommandLog()) {
      flashWrites += command.opcode() == 0xFD && command.subop() == 0x2A ? 1 : 0;
      byteWrites += command.opcode() == 0xFD && command.subop() == 0x05 ? 1 : 0;
    }
  }
  state.counters["program_bytes"] = program.total;
  state.counters["ice_commands"] = static_cast<double>(commands);
  state.counters["flash_writes"] = static_cast<double>(flashWrites);
  state.counters["byte_writes"] = static_cast<double>(byteWrites);
  state.counters["other_commands"] = static_cast<double>(commands - flashWrites - byteWrites);
  // kIsIterationInvariantRate scales by iterations over CPU time, and kInvert flips the result
  // into seconds per KB. For example, 20 KB over 10 iterations in 0.5 s is 400 KB/s, reported as
  // 0.0025 s.
  state.counters["cpu_per_KB"] = benchmark::Counter(program.total / 1024.0,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  // Teardown runs in reverse order of setup, so the next benchmark starts with no ICE, no hook and
  // no folder.
  AG_Init(0x040C, nullptr);
  morvid::IceLink().SetSleep(nullptr);
  simice::UninstallAll();
  std::filesystem::remove_all(folder);
}

// A generated program of `bytes` bytes from address 0.
void DownloadGenerated(benchmark::State& state, uint32_t bytes) {
  // The generated file only feeds Download, which copies it into its own folder, so it is removed
  // straight after.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "morvid-bench-generated.hex";
  Download(state, WriteFullProgram(path, bytes));
  std::filesystem::remove(path);
}

void BM_DownloadCounter(benchmark::State& state) { Download(state, BENCH_COUNTER_PROGRAM); }
void BM_Download1K(benchmark::State& state) { DownloadGenerated(state, 1024); }
void BM_Download20K(benchmark::State& state) { Download(state, BENCH_TABLE_PROGRAM); }
void BM_Download32K(benchmark::State& state) { DownloadGenerated(state, kFullImageBytes); }

BENCHMARK(BM_DownloadCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download1K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download32K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
