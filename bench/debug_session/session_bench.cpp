// Host operations through the exports against a simulated TK7325 that answers
// at once: the time of one operation (the driver's work plus the simulator's,
// in the same thread) and, counted in the ICE's command counter, the ICE
// commands it sends (counter ice_commands, per operation). The target stands
// halted in spin(), a one-instruction loop of two machine cycles, so the
// core's cycle count gives the number of instructions a go stepped exactly;
// the go to a breakpoint runs in the session's three-instruction loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_host.h"

namespace morvid::bench {
namespace {

constexpr uint64_t kSpinCycles = 2;
// Instructions one stepping go runs before its hit-count breakpoint ends it.
constexpr uint32_t kStepsPerGo = 2000;

// Commands the ICE received since `before`, averaged over the iterations.
benchmark::Counter PerIteration(uint64_t commands) {
  return benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
}

// Puts the target at spin(); false (and the benchmark skipped) when the
// session could not be built.
bool Ready(benchmark::State& state, BenchSession& session) {
  if (!session.Error().empty()) {
    state.SkipWithError(session.Error().c_str());
    return false;
  }
  session.SetTargetPc(kSpin);
  return true;
}

void ReadMemory(benchmark::State& state, uint32_t address, uint32_t count) {
  BenchSession session;
  if (!Ready(state, session)) return;
  std::vector<uint8_t> bytes(count);
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) {
    if (session.Read(address, bytes.data(), count) != 0) {
      state.SkipWithError("memory read failed");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["ice_commands"] = PerIteration(session.Ice().CommandsReceived() - before);
}

// Code memory with the code cache off (the default): every read reaches the ICE.
void BM_ReadCode256(benchmark::State& state) { ReadMemory(state, kCodeSpace | 0x0100, 256); }
BENCHMARK(BM_ReadCode256);

void BM_ReadXdata256(benchmark::State& state) { ReadMemory(state, kXdataSpace | 0x0100, 256); }
BENCHMARK(BM_ReadXdata256);

// The special function registers, 0x80-0xFF.
void BM_ReadSfr128(benchmark::State& state) { ReadMemory(state, kDataSpace | 0x80, 128); }
BENCHMARK(BM_ReadSfr128);

// A register read (AG_RegAcc, the accumulator) on a halted target.
void BM_RegisterRead(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  uint8_t acc = 0;
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AG_RegAcc(1, kRegisterAcc, &acc));
    benchmark::DoNotOptimize(acc);
  }
  state.counters["ice_commands"] = PerIteration(session.Ice().CommandsReceived() - before);
}
BENCHMARK(BM_RegisterRead);

// The refresh of every register the register pane shows (AG_AllReg 1).
void BM_RegisterRefresh(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) benchmark::DoNotOptimize(AG_AllReg(1, nullptr));
  state.counters["ice_commands"] = PerIteration(session.Ice().CommandsReceived() - before);
}
BENCHMARK(BM_RegisterRefresh);

// One AG_GoStep single step, with the register refresh that reports the PC.
void BM_SingleStep(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) benchmark::DoNotOptimize(AG_GoStep(kGoStep, 1, nullptr));
  state.counters["ice_commands"] = PerIteration(session.Ice().CommandsReceived() - before);
}
BENCHMARK(BM_SingleStep);

// An execution breakpoint set (slot granted) and killed again; the counters
// split the ICE commands between the two.
void BM_BreakpointSetAndKill(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  uint64_t setCommands = 0;
  uint64_t killCommands = 0;
  for (auto _ : state) {
    const uint64_t start = session.Ice().CommandsReceived();
    MorvidHostBreakpoint* record = session.AddBreakpoint(kTick, kKindExecution);
    const uint64_t set = session.Ice().CommandsReceived();
    session.KillBreakpoint(record);
    setCommands += set - start;
    killCommands += session.Ice().CommandsReceived() - set;
  }
  state.counters["set_commands"] = PerIteration(setCommands);
  state.counters["kill_commands"] = PerIteration(killCommands);
}
BENCHMARK(BM_BreakpointSetAndKill);

// A go from an execution breakpoint to the same breakpoint one pass of the
// loop later: step off, arm, go, status poll, PC, disarm, register refresh.
void BM_GoToBreakpoint(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  session.SetTargetPc(kLoop);
  session.AddBreakpoint(kLoopSecond, kKindExecution);
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) {
    if (AG_GoStep(kGo, 0, nullptr) != 0) {
      state.SkipWithError("go failed");
      break;
    }
  }
  uint16_t pc = 0;
  session.Ice().WithTarget([&pc](core8051::Cpu8051& cpu) { pc = cpu.Pc(); });
  if (pc != kLoopSecond) state.SkipWithError("the go did not stop at the breakpoint");
  state.counters["ice_commands"] = PerIteration(session.Ice().CommandsReceived() - before);
}
BENCHMARK(BM_GoToBreakpoint);

// A go while a conditional breakpoint is enabled single-steps the target and
// reads the PC after every instruction. The conditional breakpoint sits where
// the target never goes; an execution breakpoint on spin() with a hit count
// of kStepsPerGo ends each go. instr/s is the stepping rate in CPU time (the
// simulated ICE works in the same thread); wall time is in the report.
void BM_ConditionalStepping(benchmark::State& state) {
  BenchSession session;
  if (!Ready(state, session)) return;
  session.AddBreakpoint(kTick, kKindConditional);
  MorvidHostBreakpoint* end = session.AddBreakpoint(kSpin, kKindExecution, kStepsPerGo);
  uint64_t cyclesBefore = 0;
  session.Ice().WithTarget([&cyclesBefore](core8051::Cpu8051& cpu) { cyclesBefore = cpu.Cycles(); });
  const uint64_t before = session.Ice().CommandsReceived();
  for (auto _ : state) {
    end->hitCount = kStepsPerGo;
    if (AG_GoStep(kGo, 0, nullptr) != 0) {
      state.SkipWithError("go failed");
      break;
    }
  }
  uint64_t cycles = 0;
  session.Ice().WithTarget([&](core8051::Cpu8051& cpu) { cycles = cpu.Cycles() - cyclesBefore; });
  const uint64_t steps = cycles / kSpinCycles;
  const uint64_t commands = session.Ice().CommandsReceived() - before;
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_go"] = PerIteration(steps);
  state.counters["commands_per_step"] = steps != 0 ? static_cast<double>(commands) / static_cast<double>(steps) : 0.0;
}
BENCHMARK(BM_ConditionalStepping)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvid::bench

BENCHMARK_MAIN();
