#include "debug/DebugShell.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "debug/MemoryFiles.h"
#include "system/Watchdog.h"
#include "morvid/platform/system.h"

namespace morvid::cli {
namespace {

constexpr char kPrompt[] = "morvid> ";
constexpr char kHelp[] =
    "commands: break ADDR[:HITS[:CMD]], go, until ADDR, step [N], regs, pc, read SPACE:ADDR:LEN [FILE],\n"
    "          write SPACE:ADDR HEXBYTES, reset, help, quit (end of input quits too)";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

Outcome Usage(const std::string& text) { return Outcome::Fail(ExitStatus::kUsage, text); }

constexpr uint32_t kInterruptPollMs = 20;

volatile std::sig_atomic_t g_interrupts = 0;

extern "C" void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  std::signal(SIGINT, &OnInterrupt);  // some systems reset the handler
}

// Ctrl+C while a command runs stops the target (the prompt stays); at the
// prompt it ends debugging and quits. The signal handler only counts; this
// thread acts on the count.
class InterruptWatch {
 public:
  explicit InterruptWatch(host::CliHost& host) : host_(host) {
    g_interrupts = 0;
    previous_ = std::signal(SIGINT, &OnInterrupt);
    thread_ = std::thread([this] { Watch(); });
  }
  ~InterruptWatch() {
    done_ = true;
    thread_.join();
    std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
  }
  void SetRunning(bool running) { running_ = running; }

 private:
  void Watch() {
    int seen = 0;
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kInterruptPollMs));
      if (g_interrupts == seen) continue;
      seen = g_interrupts;
      if (running_) {
        host_.Stop();
        continue;
      }
      host_.Shutdown();
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(0);
    }
  }

  host::CliHost& host_;
  std::atomic<bool> done_{false};
  std::atomic<bool> running_{false};
  void (*previous_)(int) = SIG_DFL;
  std::thread thread_;
};

Outcome Dispatch(DebugSession& session, const std::vector<std::string>& w, nlohmann::json* data) {
  const std::string& name = w[0];
  const std::size_t args = w.size() - 1;
  std::string error;
  if (name == "go" && args == 0) return session.Go(data);
  if (name == "regs" && args == 0) return session.Registers(data);
  if (name == "pc" && args == 0) return session.Pc(data);
  if (name == "reset" && args == 0) return session.Reset(data);
  if (name == "step" && args <= 1) {
    uint32_t count = 1;
    if (args == 1 && (!ParseNumber(w[1], &count) || count == 0)) return Usage("bad step count '" + w[1] + "'");
    return session.Step(count, data);
  }
  if (name == "until" && args == 1) {
    uint16_t address = 0;
    if (!ParseAddress(w[1], &address)) return Usage("bad address '" + w[1] + "'");
    return session.Until(address, data);
  }
  if (name == "break" && args == 1) {
    BreakRequest request;
    if (!ParseBreakRequest(w[1], &request)) return Usage("bad breakpoint '" + w[1] + "'");
    return session.AddBreak(request, data);
  }
  if (name == "read" && (args == 1 || args == 2)) {
    MemoryRange range;
    if (!ParseMemoryRange(w[1], true, &range, &error)) return Usage(error);
    return session.Read(range, args == 2 ? w[2] : "", data);
  }
  if (name == "write" && args == 2) {
    MemoryRange range;
    std::vector<uint8_t> bytes;
    if (!ParseMemoryRange(w[1], false, &range, &error)) return Usage(error);
    if (!ParseHexBytes(w[2], &bytes)) return Usage("bad hex bytes '" + w[2] + "'");
    return session.Write(range, bytes, data);
  }
  return Usage("unknown command '" + name + "' (help lists them)");
}

}  // namespace

std::unique_ptr<LineInput> MakePromptInput(const Reporter& out) {
  if (!platform::IsTerminal(stdin) || out.Mode() == OutputMode::kJson) return MakeStreamInput(std::cin, "");
  return MakeTerminalInput(kPrompt, PromptHistory(DefaultHistoryPath()));
}

Outcome RunDebugShell(DebugSession& session, host::CliHost& host, Reporter& out, LineInput& in,
                      uint32_t commandTimeoutMs) {
  InterruptWatch interrupts(host);
  Outcome last;
  for (;;) {
    std::string line;
    if (!in.Read(&line)) break;
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "quit" || words[0] == "exit") break;
    if (words[0] == "help") {
      out.Line(kHelp);
      continue;
    }
    nlohmann::json data = nlohmann::json::object();
    Outcome outcome;
    std::atomic<bool> late{false};
    interrupts.SetRunning(true);
    {
      // A run that does not stop within the bound is stopped; the prompt stays.
      Watchdog bound(commandTimeoutMs, [&host, &late] {
        late = true;
        host.Stop();
      });
      outcome = Dispatch(session, words, &data);
    }
    interrupts.SetRunning(false);
    if (late) outcome = Outcome::Fail(ExitStatus::kTimeout, "'" + line + "' did not end within the bound and was stopped");
    nlohmann::json event = {{"event", "command"}, {"line", line}, {"status", StatusName(outcome.status)}};
    if (!outcome.ok()) event["error"] = outcome.error;
    for (const auto& [key, value] : data.items()) event[key] = value;
    out.Event(event);
    if (!outcome.ok()) {
      if (out.Mode() != OutputMode::kJson) std::fprintf(stderr, "morvid: %s\n", outcome.error.c_str());
      last = outcome;
    }
    if (host.Ended()) return Outcome::IceLost();
  }
  return last;
}

}  // namespace morvid::cli
