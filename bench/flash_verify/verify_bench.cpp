// Verifying a 32 KB image in a simulated TK7325 that answers each ICE
// command after 2 ms (a full-speed USB round trip), three ways: the program
// step for scale (AG_Init 0x0314 with the program bit alone), the driver's
// checksum verify (0x0314 with the verify bit alone: one checksum command of
// the part of the flash the chip's checksum covers) and the command line's
// read-back (a debugging connection of its own, AG_Init 0x0100, every code
// byte read through AG_MemAcc in 256-byte views with the code cache's
// read-ahead, the comparison with the driver's flash image, AG_Init 0x040C;
// the register refresh the host does on starting debugging included).
// The time is wall time of the timed part only (manual time); the driver's
// own waits are skipped, so it is the ICE's answers and the CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IceSession.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid_exports.h"
#include "morvid_host.h"
#include "simice/simice.h"

namespace {

constexpr int32_t kChipTK7325 = 7;
constexpr uint32_t kFlashBytes = 0x8000;
constexpr uint32_t kProgramBytes = 0x7FFC;  // everything below the configuration bytes
constexpr uint32_t kLatencyUs = 2000;
constexpr uint32_t kCodeSpace = 0xFF000000u;
constexpr uint32_t kView = 0x100;  // one code view's read
// DownloadOptions bits: erase, program, verify, and the code cache.
constexpr uint32_t kErase = 0x100, kProgram = 0x200, kVerify = 0x400, kCacheCode = 0x004;

std::vector<MorvidProgramRecord> g_records;
std::vector<uint8_t> g_program;

intptr_t Service(uint32_t service, void* data) {
  if (service != 15 || g_records.empty()) return 0;
  const auto* previous = static_cast<const MorvidProgramRecord*>(data);
  if (previous == nullptr) return reinterpret_cast<intptr_t>(&g_records.front());
  if (previous >= &g_records.back()) return 0;
  return reinterpret_cast<intptr_t>(previous + 1);
}
intptr_t Send(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
int Post(void*, uint32_t, uintptr_t, intptr_t) { return 1; }
int Box(void*, const char*, const char*, uint32_t) { return 1; }

// The program: pseudo-random bytes from address 0, as a HEX file (for the
// driver's flash image) and as one program record (for the download).
void WriteProgram(const std::filesystem::path& path) {
  std::ofstream out(path);
  uint32_t state = 1;
  g_program.clear();
  for (uint32_t address = 0; address < kProgramBytes; address += 16) {
    const uint32_t count = std::min<uint32_t>(16, kProgramBytes - address);
    char line[64];
    int at = std::snprintf(line, sizeof line, ":%02X%04X00", count, address);
    uint32_t sum = count + (address >> 8) + (address & 0xFF);
    for (uint32_t i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      const uint32_t value = (state >> 16) & 0xFF;
      g_program.push_back(static_cast<uint8_t>(value));
      sum += value;
      at += std::snprintf(line + at, sizeof line - at, "%02X", value);
    }
    std::snprintf(line + at, sizeof line - at, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  out << ":00000001FF\n";
  g_records = {MorvidProgramRecord{0, static_cast<uint32_t>(g_program.size()), g_program.data(),
                                   static_cast<uint32_t>(g_program.size())}};
}

// One driver, one simulated ICE at 2 ms per command, a host registered as
// the command line registers, and a project folder holding the program.
class VerifyBench {
 public:
  VerifyBench() {
    folder_ = std::filesystem::temp_directory_path() / "morvid-verify-bench";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    WriteProgram(folder_ / "prog.hex");
    simice::UninstallAll();
    simice::IceOptions options;
    options.chipCode = kChipTK7325;
    options.commandLatencyUs = kLatencyUs;
    ice_ = simice::CreateIces(1, options).front();
    morvid::IceLink().SetSleep([](uint32_t) {});
    window_.size = sizeof window_;
    window_.version = MORVID_HOST_INTERFACE_VERSION;
    window_.send = &Send;
    window_.post = &Post;
    window_.message_box = &Box;
    AG_Init(0x030A, &window_);
    AG_Init(0x0312, reinterpret_cast<void*>(&Service));
    AG_Init(0x030E, &breakpoints_);
    AG_Init(0x030F, &pcSlot_);
    record_ = std::make_unique<MorvidProjectRecord>();
    std::memset(record_.get(), 0, sizeof *record_);
    std::snprintf(record_->deviceName1, sizeof record_->deviceName1, "C:TK7325");
    folderText_ = (folder_ / "").string();
    record_->projectFolder = folderText_.c_str();
    std::snprintf(record_->outputPath, sizeof record_->outputPath, "%s", (folder_ / "prog").string().c_str());
  }
  ~VerifyBench() {
    AG_Init(0x040C, nullptr);
    AG_Init(0x030A, nullptr);
    morvid::IceLink().SetSleep(nullptr);
    ice_.reset();
    simice::UninstallAll();
    std::filesystem::remove_all(folder_);
  }

  // EnumUv351 code 2 with these download options, then AG_Init 0x0313.
  bool Connect(uint32_t options) {
    std::snprintf(record_->optionString, sizeof record_->optionString, "-S1 -B115200 -O%u", options);
    return EnumUv351(record_.get(), 2) == 8051 && AG_Init(0x0313, nullptr) == 0;
  }
  bool Download() { return Connect(kErase | kProgram | kCacheCode) && AG_Init(0x0314, nullptr) == 0; }

  // The read-back of every programmed byte and the configuration bytes;
  // false when a read fails or a byte differs.
  bool ReadBack() {
    if (image_.empty()) {
      std::ifstream file(folder_ / "prog.bin", std::ios::binary);
      image_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (image_.size() != kFlashBytes) return false;
    }
    // What the command line's host does on starting debugging: the
    // registers are refreshed once.
    AG_Init(0x0100, nullptr);
    AG_AllReg(1, nullptr);
    bool same = true;
    std::vector<uint8_t> view(kView);
    for (uint32_t at = 0; at < kFlashBytes && same; at += kView) {
      MorvidMemAccRecord access{kCodeSpace | at, 0};
      same = AG_MemAcc(1, view.data(), &access, kView) == 0 &&
             std::equal(view.begin(), view.end(), image_.begin() + at);
    }
    AG_Init(0x040C, nullptr);
    return same;
  }

  uint64_t Commands() { return ice_->CommandsReceived(); }

 private:
  std::filesystem::path folder_;
  std::string folderText_;
  std::shared_ptr<simice::SimulatedIce> ice_;
  MorvidHostInterface window_{};
  MorvidHostBreakpoint* breakpoints_ = nullptr;
  uint32_t pcSlot_ = 0;
  std::unique_ptr<MorvidProjectRecord> record_;
  std::vector<uint8_t> image_;
};

using Clock = std::chrono::steady_clock;

template <typename Setup, typename Timed>
void Measure(benchmark::State& state, VerifyBench& bench, Setup setup, Timed timed) {
  uint64_t commands = 0;
  for (auto _ : state) {
    if (!setup()) {
      state.SkipWithError("setup failed");
      return;
    }
    const uint64_t before = bench.Commands();
    const Clock::time_point start = Clock::now();
    const bool ok = timed();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    commands = bench.Commands() - before;
    if (!ok) {
      state.SkipWithError("the timed step failed");
      return;
    }
  }
  state.counters["ice_commands"] = static_cast<double>(commands);
  state.counters["latency_ms"] = kLatencyUs / 1000.0;
  state.counters["bytes"] = kFlashBytes;
}

void BM_ProgramStep32K(benchmark::State& state) {
  VerifyBench bench;
  Measure(state, bench, [&] { return bench.Connect(kErase | kProgram | kCacheCode); },
          [] { return AG_Init(0x0314, nullptr) == 0; });
}

void BM_ChecksumVerify32K(benchmark::State& state) {
  VerifyBench bench;
  if (!bench.Download()) {
    state.SkipWithError("download failed");
    return;
  }
  Measure(state, bench, [&] { return bench.Connect(kVerify | kCacheCode); },
          [] { return AG_Init(0x0314, nullptr) == 0; });
}

void BM_ReadBackVerify32K(benchmark::State& state) {
  VerifyBench bench;
  if (!bench.Download()) {
    state.SkipWithError("download failed");
    return;
  }
  Measure(state, bench, [] { return true; }, [&] { return bench.ReadBack(); });
}

BENCHMARK(BM_ProgramStep32K)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChecksumVerify32K)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackVerify32K)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
