// Instructions per second of the core on busy.ihx, an endless sdcc-compiled
// workload: plain Run() without breakpoints, Run() with a full breakpoint
// set that never hits, and single Step() calls.
#include <benchmark/benchmark.h>

#include <string>

#include "core8051/cpu8051.h"
#include "hexloader/HexData.h"

namespace {

using morvid::core8051::BreakpointSet;
using morvid::core8051::Cpu8051;

// Each iteration runs one million instructions, which keeps the timer's resolution small against
// the work.
constexpr std::uint64_t kStepsPerIteration = 1'000'000;

// A failed parse or any rejected record skips the benchmark with the parser's message. Because of
// the &&, loading stops at the first record LoadCode refuses.
bool LoadBusy(Cpu8051& cpu, benchmark::State& state) {
  const hexloader::HexData parsed = hexloader::LoadHexFile(MORVID_BENCH_PROGRAM, hexloader::HexMode::kStrict);
  bool loaded = parsed.outcome.result == hexloader::kConvertOk;
  for (const hexloader::HexBlock& record : parsed.records) loaded = loaded && cpu.LoadCode(record.address, record.bytes);
  if (!loaded) {
    state.SkipWithError((std::string("cannot load ") + MORVID_BENCH_PROGRAM + ": " + parsed.outcome.message).c_str());
  }
  return loaded;
}

// kIsRate divides each total by the measured time, so totals summed over all iterations become
// per-second rates.
void ReportRate(benchmark::State& state, std::uint64_t steps, std::uint64_t cycles) {
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

void BM_RunNoBreakpoints(benchmark::State& state) {
  Cpu8051 cpu;
  if (!LoadBusy(cpu, state)) return;
  const BreakpointSet none;
  std::uint64_t steps = 0;
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    const auto r = cpu.Run(kStepsPerIteration, none);
    // The steps Run reports are summed rather than assumed, so the rate stays right if a run ends
    // short.
    steps += r.steps;
    cycles += r.cycles;
  }
  // Keeps the CPU's state observable so the runs cannot be optimized away.
  benchmark::DoNotOptimize(cpu.Pc());
  ReportRate(state, steps, cycles);
}
BENCHMARK(BM_RunNoBreakpoints)->Unit(benchmark::kMillisecond);

void BM_RunFiveBreakpoints(benchmark::State& state) {
  Cpu8051 cpu;
  if (!LoadBusy(cpu, state)) return;
  BreakpointSet bps;
  // Five breakpoints at 0xF000 to 0xF004.
  for (std::uint16_t address = 0xF000; address < 0xF005; ++address) bps.add(address);
  std::uint64_t steps = 0;
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    const auto r = cpu.Run(kStepsPerIteration, bps);
    steps += r.steps;
    cycles += r.cycles;
  }
  ReportRate(state, steps, cycles);
}
BENCHMARK(BM_RunFiveBreakpoints)->Unit(benchmark::kMillisecond);

void BM_SingleStep(benchmark::State& state) {
  Cpu8051 cpu;
  if (!LoadBusy(cpu, state)) return;
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < kStepsPerIteration; ++i) cycles += cpu.Step().cycles;
  }
  // Step returns no count, so each call counts as one instruction: three iterations give
  // 3,000,000.
  ReportRate(state, kStepsPerIteration * state.iterations(), cycles);
}
BENCHMARK(BM_SingleStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
