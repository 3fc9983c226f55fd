// One stop seen at C level: the locals of a reentrant function (registers
// and its stack frame) and a breakpoint condition on one of them, evaluated
// through the memory exports as the command-line host does it. Counted: the
// ICE commands (ice_commands) and the driver's and simulator's CPU time per
// stop; the second variant runs the ICE at 2 ms per command and reports the
// wall time. Each iteration starts from a fresh stop: the driver's caches of
// internal RAM and external data are dropped first, as a run drops them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "cdebug/Evaluator.h"
#include "sdccsymbols/CdbReader.h"

namespace morvid::bench {
namespace {

constexpr uint16_t kGoStop = 1;
constexpr uint16_t kGoUntil = 3;
constexpr uint32_t kLatencyUs = 2000;  // full-speed USB

// The target's memory through AG_MemAcc, as the command-line host reads it.
class ExportMemory : public cdebug::TargetMemory {
 public:
  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) override {
    bytes->assign(count, 0);
    MorvidMemAccRecord record{static_cast<uint32_t>(space) << 24 | address, 0};
    if (AG_MemAcc(1, bytes->data(), &record, count) == 0) return true;
    *why = "not readable through the ICE";
    return false;
  }
  bool Write(uint8_t, uint16_t, const std::vector<uint8_t>&, std::string* why) override {
    *why = "not written here";
    return false;
  }
};

// The code address of the line marked "stop:NAME" in the program's source.
uint16_t MarkerAddress(const sdccsymbols::Program& program, const std::string& name) {
  std::ifstream source(BENCH_VALUES_SOURCE);
  std::string line;
  for (uint32_t number = 1; std::getline(source, line); ++number) {
    if (line.find("stop:" + name + " ") == std::string::npos) continue;
    const std::vector<uint16_t> addresses = program.AddressesOfLine("values.c", number);
    return addresses.empty() ? 0 : addresses.front();
  }
  return 0;
}

void StopWithLocalsAndCondition(benchmark::State& state, uint32_t latencyUs) {
  BenchSession session(BENCH_VALUES_PROGRAM ".ihx");
  sdccsymbols::LoadOutcome loaded = sdccsymbols::LoadCdbFile(BENCH_VALUES_PROGRAM ".cdb");
  if (!session.Error().empty() || !loaded.program) {
    state.SkipWithError(session.Error().empty() ? loaded.error.c_str() : session.Error().c_str());
    return;
  }
  const sdccsymbols::Program& program = *loaded.program;
  const uint16_t stop = MarkerAddress(program, "sum_r");
  uint32_t at = kCodeSpace | stop;
  AG_GoStep(kGoUntil, 0, &at);
  ExportMemory memory;
  cdebug::Evaluator evaluator(&program, memory);
  // SP and PSW come from the register pane the driver refreshed at the stop.
  const cdebug::Frame frame{stop, 0, 0};
  session.Ice().SetLatency(latencyUs, 0);
  uint64_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AG_GoStep(kGoStop, 0, nullptr);  // drops the driver's caches, as the end of a run does
    const uint64_t before = session.Ice().CommandsReceived();
    state.ResumeTiming();
    const std::vector<cdebug::Shown> locals = evaluator.Locals(frame);
    std::string error;
    const std::optional<bool> condition = evaluator.Condition("acc == 6", frame, &error);
    state.PauseTiming();
    commands += session.Ice().CommandsReceived() - before;
    if (locals.size() != 3 || locals[1].failed || locals[1].text != "6" || condition != std::optional<bool>(true)) {
      state.SkipWithError(("unexpected values at the stop: " + error).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["ice_commands"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
}

void BM_StopLocalsAndCondition(benchmark::State& state) { StopWithLocalsAndCondition(state, 0); }
BENCHMARK(BM_StopLocalsAndCondition);

void BM_StopLocalsAndCondition2ms(benchmark::State& state) { StopWithLocalsAndCondition(state, kLatencyUs); }
BENCHMARK(BM_StopLocalsAndCondition2ms)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace morvid::bench

BENCHMARK_MAIN();
