// morvid dap's requests as a client sends them at a stop, against a
// simulated TK7325 whose flash holds tests/cli/programs/nested.c: the ICE
// commands each operation sends (counted by the simulated ICE), the CPU time
// of the adapter, the driver and the simulator together (one thread), and
// the wall time at the latency given as the argument (0, or 2000 us per
// command: a full-speed USB round trip). Each iteration first brings the
// target to the operation's starting point, untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "dap/Channel.h"
#include "dap/DebugAdapter.h"
#include "morvid/platform/system.h"
#include "morvid_exports.h"
#include "simice/simice.h"
#include "simice/simulated_ice.h"

namespace morvid::bench {
namespace {

using Json = nlohmann::json;

const std::string kDir = BENCH_PROGRAM_DIR;

// The driver linked into this program stands in for the loaded library.
bool LinkedDriver(const std::string&, host::DriverApi* api, std::string*) {
  api->UseLinked();
  return true;
}

uint32_t LineWith(const std::string& text) {
  std::ifstream source(kDir + "/nested.c");
  std::string line;
  for (uint32_t number = 1; std::getline(source, line); ++number) {
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

// One adapter session, attached to the program in the flash and stopped at
// main; requests are handled in this thread, as the worker handles them.
class Session {
 public:
  Session() : channel_([this](std::string_view bytes) {
                sent_.append(bytes);
                return true;
              }),
              adapter_(channel_, cli::GlobalOptions{}) {
    adapter_.SetDriverLoader(&LinkedDriver);
    Send("initialize", {{"adapterID", "morvid"}});
    const std::string project = (std::filesystem::temp_directory_path() / "morvid-dap-bench").string();
    ok_ = Send("attach", {{"program", kDir + "/nested.ihx"}, {"chip", "TK7325"}, {"project", project},
                          {"stopOnEntry", true}});
  }
  ~Session() { Send("disconnect", Json::object()); }

  bool Ok() const { return ok_; }
  // Handles one request; false when it failed.
  bool Send(const std::string& command, const Json& arguments) {
    sent_.clear();
    adapter_.Handle({++seq_, command, arguments});
    return sent_.find("\"success\":false") == std::string::npos;
  }
  bool Stopped() const { return sent_.find("\"event\":\"stopped\"") != std::string::npos; }
  bool StopText() const { return sent_.find("\"text\":") != std::string::npos; }
  simice::SimulatedIce& Ice() { return *simice::IceAt(0); }

 private:
  std::string sent_;
  dap::Channel channel_;
  dap::DebugAdapter adapter_;
  int64_t seq_ = 0;
  bool ok_ = false;
};

Json Source() { return {{"path", kDir + "/nested.c"}}; }
const Json kThread = {{"threadId", 1}};

// Per iteration: `start` (untimed) to a fresh stop, then `operation`.
void Measure(benchmark::State& state, const std::function<bool(Session&)>& configure,
             const std::function<bool(Session&)>& start, const std::function<bool(Session&)>& operation) {
  Session session;
  if (!session.Ok() || !configure(session) || !session.Send("configurationDone", Json::object())) {
    state.SkipWithError("the session did not start");
    return;
  }
  session.Ice().SetLatency(static_cast<uint32_t>(state.range(0)), 0);
  uint64_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!start(session)) {
      state.SkipWithError("the start point was not reached");
      break;
    }
    const uint64_t before = session.Ice().CommandsReceived();
    state.ResumeTiming();
    const bool done = operation(session);
    state.PauseTiming();
    commands += session.Ice().CommandsReceived() - before;
    if (!done) {
      state.SkipWithError("the operation failed");
      break;
    }
    state.ResumeTiming();
  }
  session.Ice().SetLatency(0, 0);
  state.counters["ice_commands"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
}

std::function<bool(Session&)> LineBreakpoint(const std::string& text, const std::string& condition = "") {
  return [text, condition](Session& s) {
    Json breakpoint = {{"line", LineWith(text)}};
    if (!condition.empty()) breakpoint["condition"] = condition;
    return s.Send("setBreakpoints", {{"source", Source()}, {"breakpoints", Json::array({breakpoint})}});
  };
}

// A stop with a reason in its text is a condition that could not be evaluated.
bool ContinueToStop(Session& s) { return s.Send("continue", kThread) && s.Stopped() && !s.StopText(); }

// A stop at a breakpoint (outer, two calls deep), then what VS Code asks to
// fill its panes: the call stack, the scopes, the locals, the globals and
// the registers.
void BM_StopWithPanes(benchmark::State& state) {
  Measure(state, LineBreakpoint("return (unsigned char)(r + 3);"), &ContinueToStop, [](Session& s) {
    return s.Send("threads", Json::object()) && s.Send("stackTrace", kThread) &&
           s.Send("scopes", {{"frameId", 0}}) && s.Send("variables", {{"variablesReference", 1}}) &&
           s.Send("variables", {{"variablesReference", 2}}) && s.Send("variables", {{"variablesReference", 3}});
  });
}

// next over a line that calls a function looping 20000 times.
void BM_NextOverLongLoop(benchmark::State& state) {
  Measure(state, LineBreakpoint("long_loop();"), &ContinueToStop,
          [](Session& s) { return s.Send("next", kThread) && s.Stopped(); });
}

// stepIn from main into outer, to its body's first line.
void BM_StepIn(benchmark::State& state) {
  Measure(state, LineBreakpoint("P1 = outer(rounds);"), &ContinueToStop,
          [](Session& s) { return s.Send("stepIn", kThread) && s.Stopped(); });
}

// stepOut of leaf, three calls deep.
void BM_StepOut(benchmark::State& state) {
  Measure(state, [](Session& s) {
    return s.Send("setFunctionBreakpoints", {{"breakpoints", Json::array({{{"name", "leaf"}}})}});
  }, &ContinueToStop, [](Session& s) { return s.Send("stepOut", kThread) && s.Stopped(); });
}

// continue to a breakpoint in the loop's function (one pass of the loop),
// without a condition and with one that holds: the difference is the
// condition evaluated at the stop.
void BM_ContinueToBreakpoint(benchmark::State& state) {
  Measure(state, LineBreakpoint("bumps++;"), [](Session&) { return true; }, &ContinueToStop);
}

void BM_ContinueToConditionalBreakpoint(benchmark::State& state) {
  Measure(state, LineBreakpoint("bumps++;", "rounds != 0"), [](Session&) { return true; }, &ContinueToStop);
}

constexpr int64_t kNoLatency = 0;
constexpr int64_t kUsbLatencyUs = 2000;
BENCHMARK(BM_StopWithPanes)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextOverLongLoop)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepIn)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepOut)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinueToBreakpoint)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinueToConditionalBreakpoint)->Arg(kNoLatency)->Arg(kUsbLatencyUs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvid::bench

int main(int argc, char** argv) {
  // One simulated ICE whose flash holds the program; the driver reads this
  // once, at its first search.
  morvid::platform::SetEnv("MORVID_SIM", ("flash=" + morvid::bench::kDir + "/nested.ihx").c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
