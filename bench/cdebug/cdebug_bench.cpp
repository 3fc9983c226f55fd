// C-level debugging operations through the exports against a simulated
// TK7325: the ICE commands each one sends (counted by the simulated ICE),
// the CPU time of the driver, the simulator and the stepping logic together
// (one thread), and the wall time at the latency given as the argument
// (0, or 2000 us per command: a full-speed USB round trip). Each iteration
// first brings the target to the operation's starting point, untimed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_host.h"
#include "cdebug/CallStack.h"
#include "cdebug/CodeLocation.h"
#include "cdebug/CodeView.h"
#include "cdebug/Stepper.h"
#include "sdccsymbols/CdbReader.h"

namespace morvid::bench {
namespace {

constexpr uint32_t kIdataSpace = 0xF3000000u;
constexpr uint8_t kStackPointerSfr = 0x81;
constexpr uint16_t kGoUntil = 3;
constexpr uint16_t kResetTarget = 0x040D;

// The stopped target of cdebug over the bench host's exports.
class BenchTarget : public cdebug::RunTarget {
 public:
  explicit BenchTarget(BenchSession& session) : session_(session) {}
  uint16_t Pc() override { return session_.Pc(); }
  bool Sp(uint8_t* sp) override { return session_.Read(kDataSpace | kStackPointerSfr, sp, 1) == 0; }
  bool ReadIdata(uint8_t address, uint32_t count, std::vector<uint8_t>* bytes) override {
    bytes->assign(count, 0);
    return session_.Read(kIdataSpace | address, bytes->data(), count) == 0;
  }
  bool ReadCode(uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) override {
    bytes->assign(count, 0);
    return session_.Read(kCodeSpace | address, bytes->data(), count) == 0;
  }
  bool StepOne() override { return AG_GoStep(kGoStep, 1, nullptr) == 0; }
  bool RunTo(uint16_t address) override {
    uint32_t at = kCodeSpace | address;
    return AG_GoStep(kGoUntil, 0, &at) == 0;
  }
  bool Interrupted() const override { return false; }

 private:
  BenchSession& session_;
};

const sdccsymbols::Program* Program() {
  static const sdccsymbols::LoadOutcome loaded = sdccsymbols::LoadCdbFile(BENCH_DEBUG_FILE);
  return loaded.program ? &*loaded.program : nullptr;
}

// The address of a location of nested.c ("leaf", "nested.c:46"); 0 when unknown.
uint16_t At(const std::string& location) {
  cdebug::CodeLocation found;
  std::string error;
  return cdebug::ParseCodeLocation(location, Program(), false, &found, &error) ? found.address : 0;
}

// FILE:LINE of the first line of nested.c that holds `text`.
std::string LineWith(const std::string& text) {
  std::ifstream source(BENCH_SOURCE);
  std::string line;
  for (uint32_t number = 1; std::getline(source, line); ++number) {
    if (line.find(text) != std::string::npos) return "nested.c:" + std::to_string(number);
  }
  return "nested.c:0";
}

// Runs `operation` from `start` (reached from reset, untimed) per iteration.
void Measure(benchmark::State& state, const std::string& start,
             const std::function<cdebug::StepResult(BenchTarget&, cdebug::CodeView&)>& operation) {
  BenchSession session;
  if (!session.Error().empty() || Program() == nullptr) {
    state.SkipWithError(Program() == nullptr ? "cannot load the debug file" : session.Error().c_str());
    return;
  }
  const uint16_t from = At(start);
  BenchTarget target(session);
  cdebug::CodeView code(target, Program());  // kept across stops, as a session keeps it
  session.Ice().SetLatency(static_cast<uint32_t>(state.range(0)), 0);
  uint64_t commands = 0, steps = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AG_Init(kResetTarget, nullptr);
    target.RunTo(from);
    const uint64_t before = session.Ice().CommandsReceived();
    state.ResumeTiming();
    const cdebug::StepResult result = operation(target, code);
    state.PauseTiming();
    commands += session.Ice().CommandsReceived() - before;
    steps += result.steps;
    runs += result.runs;
    if (target.Pc() == from || result.end == cdebug::StepEnd::kRefused) {
      state.SkipWithError(("did not move: " + result.why).c_str());
      break;
    }
    state.ResumeTiming();
  }
  auto perIteration = [](uint64_t count) {
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
  };
  state.counters["ice_commands"] = perIteration(commands);
  state.counters["single_steps"] = perIteration(steps);
  state.counters["runs_to"] = perIteration(runs);
}

// next over a line that calls a function looping 20000 times.
void BM_NextOverLongLoop(benchmark::State& state) {
  Measure(state, LineWith("long_loop();"), [](BenchTarget& target, cdebug::CodeView& code) {
    return cdebug::Stepper(*Program(), target, code).Next();
  });
}

// next over a line without calls (rounds++).
void BM_NextPlainLine(benchmark::State& state) {
  Measure(state, LineWith("rounds++;"), [](BenchTarget& target, cdebug::CodeView& code) {
    return cdebug::Stepper(*Program(), target, code).Next();
  });
}

// into the function a line calls (outer), to its body's first line.
void BM_IntoCall(benchmark::State& state) {
  Measure(state, LineWith("P1 = outer(rounds);"), [](BenchTarget& target, cdebug::CodeView& code) {
    return cdebug::Stepper(*Program(), target, code).Into();
  });
}

// finish out of leaf, three calls deep.
void BM_Finish(benchmark::State& state) {
  Measure(state, "leaf", [](BenchTarget& target, cdebug::CodeView& code) {
    return cdebug::Stepper(*Program(), target, code).Finish();
  });
}

// One instruction (the prompt's step).
void BM_StepInstruction(benchmark::State& state) {
  Measure(state, "leaf", [](BenchTarget& target, cdebug::CodeView&) {
    cdebug::StepResult result;
    result.steps = 1;
    target.StepOne();
    return result;
  });
}

// A stop in leaf, three calls deep, and its call stack read afresh (the
// code around the return addresses not read before).
void BM_StopWithWhere(benchmark::State& state) {
  Measure(state, "middle", [](BenchTarget& target, cdebug::CodeView&) {
    cdebug::StepResult result;
    result.runs = 1;
    target.RunTo(At("leaf"));
    cdebug::CodeView fresh(target, Program());
    std::vector<cdebug::StackFrame> frames;
    cdebug::Backtrace(*Program(), target, fresh, &frames, &result.why);
    if (frames.size() != 4) result.end = cdebug::StepEnd::kRefused;
    return result;
  });
}

constexpr int64_t kNoLatency = 0;
constexpr int64_t kUsbLatencyUs = 2000;
BENCHMARK(BM_NextOverLongLoop)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPlainLine)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntoCall)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Finish)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepInstruction)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopWithWhere)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvid::bench

BENCHMARK_MAIN();
