#include "debug/DebugShell.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug/DebugCommands.h"
#include "debug/PromptLine.h"
#include "morvid/platform/system.h"
#include "system/Watchdog.h"

namespace morvid::cli {
namespace {

constexpr char kPrompt[] = "morvid> ";
constexpr uint32_t kInterruptPollMs = 20;
constexpr double kMsPerSecond = 1000;

// What a Ctrl+C means is decided when it arrives: while a command is in
// flight, even one about to end, it stops the target; at the prompt it
// ends the session. The handler only counts; the watch thread acts.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
std::atomic<int> g_commandInFlight{0};
std::atomic<int> g_stops{0};
std::atomic<int> g_quits{0};

extern "C" void OnInterrupt(int) {
  if (g_commandInFlight.load() != 0) {
    g_stops.fetch_add(1);
  } else {
    g_quits.fetch_add(1);
  }
  std::signal(SIGINT, &OnInterrupt);  // some systems reset the handler
}

Outcome Usage(const std::string& text) { return Outcome::Fail(ExitStatus::kUsage, text); }

// One prompt session: the commands run on the main thread one at a time
// under `turn_`; a Ctrl+C at the prompt ends the session from the watch
// thread once no command holds the turn.
class Prompt {
 public:
  Prompt(DebugSession& session, host::CliHost& host, Reporter& out, uint32_t timeoutMs,
         const nlohmann::json& resultData)
      : session_(session), host_(host), out_(out), timeoutMs_(timeoutMs), resultData_(resultData) {
    g_commandInFlight = 0;
    g_stops = 0;
    g_quits = 0;
    previous_ = std::signal(SIGINT, &OnInterrupt);
    watch_ = std::thread([this] { Watch(); });
  }
  ~Prompt() {
    {
      std::lock_guard<std::mutex> hold(turn_);
      finished_ = true;
    }
    done_ = true;
    watch_.join();
    std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
  }

  // False when a Ctrl+C at the prompt has ended the session.
  bool Execute(const std::string& line) {
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(line, &words, &error)) {
      std::lock_guard<std::mutex> hold(turn_);
      Report(line, Usage(error), nlohmann::json::object());
      return true;
    }
    if (words.empty() || words[0][0] == '#') return true;
    std::lock_guard<std::mutex> hold(turn_);
    if (g_quits.load() != 0) {
      finished_ = true;  // the session ends here, as at the end of the input
      return false;
    }
    nlohmann::json data = nlohmann::json::object();
    const DebugCommand* command = FindDebugCommand(words[0]);
    CommandArguments arguments;
    if (command == nullptr) {
      Report(line, Usage("unknown command '" + words[0] + "' (help lists them)"), data);
    } else if (!ParseCommandWords(*command, {words.begin() + 1, words.end()}, &arguments, &error)) {
      Report(line, Usage(error), data);
    } else {
      Report(line, Bounded(*command, arguments, line, &data), data);
    }
    return true;
  }

  Outcome Last() const { return last_; }

 private:
  // The command under the bound: a run past it is stopped.
  Outcome Bounded(const DebugCommand& command, const CommandArguments& arguments, const std::string& line,
                  nlohmann::json* data) {
    std::atomic<bool> late{false}, stopped{false};
    Outcome outcome;
    g_commandInFlight = 1;
    {
      Watchdog bound(timeoutMs_, [this, &late, &stopped] {
        late = true;
        stopped = host_.Stop();
      });
      CommandContext context{session_, out_, data};
      outcome = command.run(arguments, context);
    }
    g_commandInFlight = 0;
    if (!late) return outcome;
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g s", timeoutMs_ / kMsPerSecond);
    return Outcome::Fail(ExitStatus::kTimeout, "'" + line + "' did not end within " + bound +
                                                   (stopped ? " and was stopped" : ""));
  }

  void Report(const std::string& line, const Outcome& outcome, const nlohmann::json& data) {
    nlohmann::json event = {{"event", "command"}, {"line", line}, {"status", StatusName(outcome.status)}};
    if (!outcome.ok()) event["error"] = outcome.error;
    for (const auto& [key, value] : data.items()) event[key] = value;
    out_.Event(event);
    if (outcome.ok()) return;
    if (out_.Mode() != OutputMode::kJson) std::fprintf(stderr, "morvid: %s\n", outcome.error.c_str());
    last_ = outcome;
  }

  void Watch() {
    int stopsSeen = 0;
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kInterruptPollMs));
      if (g_stops.load() != stopsSeen) {
        stopsSeen = g_stops.load();
        host_.Stop();  // nothing when the run has already ended
      }
      if (g_quits.load() != 0) EndOnInterrupt();
    }
  }

  // What the end of the input leads to, done here because the main thread
  // may wait for input that never comes.
  void EndOnInterrupt() {
    std::lock_guard<std::mutex> hold(turn_);
    if (finished_) return;  // the main thread ends the session itself
    host_.Shutdown();
    out_.Result("debug", last_, resultData_);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(static_cast<int>(last_.status));
  }

  DebugSession& session_;
  host::CliHost& host_;
  Reporter& out_;
  const uint32_t timeoutMs_;
  const nlohmann::json& resultData_;
  std::mutex turn_;
  Outcome last_;
  bool finished_ = false;
  std::atomic<bool> done_{false};
  void (*previous_)(int) = SIG_DFL;
  std::thread watch_;
};

}  // namespace

std::unique_ptr<LineInput> MakePromptInput(const Reporter& out) {
  if (!platform::IsTerminal(stdin) || out.Mode() == OutputMode::kJson) return MakeStreamInput(std::cin, "");
  return MakeTerminalInput(kPrompt, PromptHistory(DefaultHistoryPath()));
}

Outcome RunDebugShell(DebugSession& session, host::CliHost& host, Reporter& out, LineInput& in,
                      uint32_t commandTimeoutMs, const nlohmann::json& resultData) {
  Prompt prompt(session, host, out, commandTimeoutMs, resultData);
  for (std::string line; in.Read(&line);) {
    std::vector<std::string> words;
    std::string ignored;
    if (SplitWords(line, &words, &ignored) && !words.empty() && (words[0] == "quit" || words[0] == "exit")) break;
    if (!prompt.Execute(line)) break;
    if (host.Ended()) return Outcome::IceLost();
  }
  return prompt.Last();
}

}  // namespace morvid::cli
