// The adapter's lifecycle (initialize, launch, attach, configurationDone,
// restart, terminate, disconnect) and run control (continue, pause, next,
// stepIn, stepOut).
#include "dap/DebugAdapter.h"

#include <filesystem>
#include <thread>

#include "chips/ChipDetection.h"
#include "chips/ChipNames.h"
#include "flash/FlashCommands.h"
#include "morvid/platform/system.h"
#include "system/LibraryLocation.h"

namespace morvid::dap {
namespace {

// The target is presented as one thread. Every threads response and every stopped or continued
// event uses this id.
constexpr int64_t kThreadId = 1;
// Connect sets these environment variables before the driver is loaded.
constexpr char kSimVariable[] = "MORVID_SIM";
constexpr char kSerialVariable[] = "MORVID_ICE_SERIAL";
// A pause that comes while a step or condition check sits between two runs
// is sent again until a run takes it or the operation ends.
constexpr int kStopTries = 1000;
// At most 1000 tries 2 ms apart, which is about two seconds of waiting while running_ stays true.
constexpr uint32_t kStopRetryMs = 2;

// The mask keeps 16 bits: 0x12345 gives "0x2345".
std::string Hex16(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

// The fallback is used when the key is missing or is not a string.
std::string Text(const nlohmann::json& arguments, const char* name, const std::string& fallback) {
  const auto found = arguments.find(name);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// The fallback is used when the key is missing or is not a boolean; for example, "download": "yes"
// counts as absent.
bool Flag(const nlohmann::json& arguments, const char* name, bool fallback) {
  const auto found = arguments.find(name);
  return found != arguments.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

}  // namespace

DebugAdapter::DebugAdapter(Channel& channel, cli::GlobalOptions defaults)
    : channel_(channel),
      defaults_(std::move(defaults)),
      loadDriver_([](const std::string& library, host::DriverApi* api, std::string* error) {
        return api->Load(library, error);
      }),
      events_(channel) {}

DebugAdapter::~DebugAdapter() = default;

const std::map<std::string, DebugAdapter::Handler>& DebugAdapter::Handlers() {
  // The table is built once. Any command not in it gets an "unknown request" failure in Handle.
  static const std::map<std::string, Handler> handlers = {
      {"initialize", &DebugAdapter::Initialize},
      {"launch", &DebugAdapter::Launch},
      {"attach", &DebugAdapter::Attach},
      {"configurationDone", &DebugAdapter::ConfigurationDone},
      {"setBreakpoints", &DebugAdapter::SetBreakpoints},
      {"setFunctionBreakpoints", &DebugAdapter::SetFunctionBreakpoints},
      {"setInstructionBreakpoints", &DebugAdapter::SetInstructionBreakpoints},
      {"setExceptionBreakpoints", &DebugAdapter::SetExceptionBreakpoints},
      {"threads", &DebugAdapter::Threads},
      {"stackTrace", &DebugAdapter::StackTrace},
      {"scopes", &DebugAdapter::Scopes},
      {"variables", &DebugAdapter::Variables},
      {"setVariable", &DebugAdapter::SetVariable},
      {"evaluate", &DebugAdapter::Evaluate},
      {"continue", &DebugAdapter::Continue},
      {"pause", &DebugAdapter::Pause},
      {"next", &DebugAdapter::Next},
      {"stepIn", &DebugAdapter::StepIn},
      {"stepOut", &DebugAdapter::StepOut},
      {"readMemory", &DebugAdapter::ReadMemory},
      {"writeMemory", &DebugAdapter::WriteMemory},
      {"disassemble", &DebugAdapter::Disassemble},
      {"restart", &DebugAdapter::Restart},
      {"terminate", &DebugAdapter::Terminate},
      {"disconnect", &DebugAdapter::Disconnect},
  };
  return handlers;
}

void DebugAdapter::Handle(const Request& request) {
  const auto handler = Handlers().find(request.command);
  if (handler == Handlers().end()) {
    channel_.Fail(request, "unknown request '" + request.command + "'");
    return;
  }
  // Only json exceptions are turned into failures, such as get<int64_t> applied to a string. Any
  // other exception passes on.
  try {
    (this->*handler->second)(request);
  } catch (const nlohmann::json::exception& e) {
    // An argument of an unexpected shape deeper than the table checks.
    channel_.Fail(request, request.command + ": malformed arguments (" + e.what() + ")");
  }
}

// Called from the reading thread while the worker is inside a run. It returns true on the first
// stop the host accepts, and false once the run ends by itself or the tries run out.
bool DebugAdapter::Interrupt() {
  for (int i = 0; i < kStopTries && running_.load(); ++i) {
    if (host_->Stop()) return true;
    platform::SleepMs(kStopRetryMs);
  }
  return false;
}

// Only a free run can be interrupted this way; steps cannot. updating_ is set before the stop so
// that RunFree, when Go returns, knows to resume instead of reporting a stop. It is cleared again
// if no stop was taken.
bool DebugAdapter::InterruptForUpdate() {
  if (!runningFree_.load()) return false;
  updating_ = true;
  if (Interrupt()) return true;
  updating_ = false;
  return false;
}

// The flag is cleared before running, and it is kept while the session is ended or disconnected.
void DebugAdapter::ResumeIfWanted() {
  if (!resumeWanted_ || ended_ || !connected_) return;
  resumeWanted_ = false;
  RunFree();
}

// A run still in progress is stopped before the host shuts down.
void DebugAdapter::Close() {
  if (!connected_) return;
  Interrupt();
  host_->Shutdown();
  connected_ = false;
}

// A session never connected and one that has ended get different messages. Connection is checked
// first.
bool DebugAdapter::Ready(const Request& r) {
  if (!connected_) {
    channel_.Fail(r, r.command + ": no debug session (launch or attach first)");
    return false;
  }
  if (ended_) {
    channel_.Fail(r, r.command + ": the debug session has ended");
    return false;
  }
  return true;
}

void DebugAdapter::Initialize(const Request& r) {
  // linesStartAt1 defaults to true when the client does not say.
  progressReporting_ = Flag(r.arguments, "supportsProgressReporting", false);
  linesStartAt1_ = Flag(r.arguments, "linesStartAt1", true);
  events_.SetProgressReporting(progressReporting_);
  channel_.Respond(r, {
                          {"supportsConfigurationDoneRequest", true},
                          {"supportsFunctionBreakpoints", true},
                          {"supportsConditionalBreakpoints", true},
                          {"supportsHitConditionalBreakpoints", true},
                          {"supportsEvaluateForHovers", true},
                          {"supportsSetVariable", true},
                          {"supportsRestartRequest", true},
                          {"supportsTerminateRequest", true},
                          {"supportsReadMemoryRequest", true},
                          {"supportsWriteMemoryRequest", true},
                          {"supportsDisassembleRequest", true},
                          {"supportsInstructionBreakpoints", true},
                          {"supportsSteppingGranularity", true},
                          {"supportTerminateDebuggee", false},
                          {"supportsStepBack", false},
                          {"supportsDataBreakpoints", false},
                          {"supportsLogPoints", false},
                          {"supportsValueFormattingOptions", false},
                          {"supportsExceptionInfoRequest", false},
                          {"exceptionBreakpointFilters", nlohmann::json::array()},
                      });
}

LaunchConfig DebugAdapter::ConfigOf(const nlohmann::json& arguments) const {
  LaunchConfig config;
  config.program = Text(arguments, "program", "");
  // The names the extension offers, and the longer ones a client may spell out.
  config.symbols = Text(arguments, "symbols", Text(arguments, "cdb", defaults_.symbols));
  // Without a model the ICE's target names it.
  config.chip = Text(arguments, "chip", defaults_.chip.empty() ? std::string("auto") : defaults_.chip);
  config.serial = Text(arguments, "serial", defaults_.serial);
  config.sim = Text(arguments, "sim", Text(arguments, "simulator", defaults_.sim));
  config.project = Text(arguments, "project", Text(arguments, "projectFolder", defaults_.project));
  config.library = defaults_.library;
  config.download = Flag(arguments, "download", true);
  config.stopOnEntry = Flag(arguments, "stopOnEntry", false);
  return config;
}

bool DebugAdapter::Connect(const LaunchConfig& config, bool download, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  // The file checks come before anything touches the ICE, so a bad path fails without a
  // connection.
  if (!config.program.empty() && !fs::is_regular_file(config.program, failure)) {
    *error = "the program " + config.program + " does not exist";
    return false;
  }
  if (download && config.program.empty()) {
    *error = "a download needs \"program\" (an .ihx or .hex file)";
    return false;
  }
  std::string symbols = config.symbols;
  if (!symbols.empty() && !fs::is_regular_file(symbols, failure)) {
    *error = "the debug file " + symbols + " does not exist";
    return false;
  }
  // With no symbols given, a .cdb beside the program is used if it exists; for example, fw/app.ihx
  // gives fw/app.cdb.
  if (symbols.empty() && !config.program.empty()) {
    fs::path beside = config.program;
    beside.replace_extension(".cdb");
    if (fs::is_regular_file(beside, failure)) symbols = beside.string();
  }
  // The driver reads these once, when it first looks for ICEs.
  if (!config.sim.empty()) platform::SetEnv(kSimVariable, config.sim.c_str());
  if (!config.serial.empty()) platform::SetEnv(kSerialVariable, config.serial.c_str());
  std::string chip = config.chip;
  if (cli::IsAutoChip(chip)) {
    nlohmann::json data;
    if (cli::Outcome detected = cli::DetectChip(config.serial, &chip, &data); !detected.ok()) {
      *error = detected.error;
      return false;
    }
    channel_.Output("chip: " + chip + " (reported by the ICE's target)\n");
  } else if (std::string model; cli::CheckChipName(chip, &model, error)) {
    chip = model;
  } else {
    return false;
  }

  // Without --library the program's own installation holds the driver.
  const std::string library = config.library.empty() ? cli::FindDefaultLibrary(error) : config.library;
  // FindDefaultLibrary has already written the error when it returns empty.
  if (library.empty()) return false;
  // The order matters: the host needs the loaded API and the events sink, and the session needs
  // the host with its chip selected.
  api_ = std::make_unique<host::DriverApi>();
  if (!loadDriver_(library, api_.get(), error)) return false;
  log_ = std::make_unique<cli::Reporter>(cli::OutputMode::kJson, stderr);
  host_ = std::make_unique<host::CliHost>(*api_, events_);
  host_->Register();
  host_->SelectChip(chip);
  session_ = std::make_unique<cli::DebugSession>(*host_, *log_);
  const std::string project = config.project.empty() ? cli::DefaultProjectFolder(chip) : config.project;

  if (download) {
    cli::FlashJob job{.hexPath = config.program, .chip = chip, .projectFolder = project, .serial = config.serial};
    nlohmann::json data = nlohmann::json::object();
    cli::Outcome downloaded = cli::RunFlashJob(*host_, job, *log_, &data);
    // Called on both outcomes, so a progress job the flash left open is always closed.
    events_.ProgressEnd();
    if (!downloaded.ok()) {
      *error = "download of " + config.program + " failed: " + downloaded.error;
      return false;
    }
    if (!cli::RecordDownload(project, config.program, error)) return false;
    channel_.Output("downloaded " + config.program + " (erase, program, verify: " +
                    data.value("verify", std::string("done")) + ")\n");
  }
  session_->RequestSymbols({symbols, project});
  // The hook evaluates a breakpoint condition in the stop's frame, through the same evaluator the
  // variables use.
  session_->SetConditionHook([this](const std::string& expression, std::string* why) {
    return session_->Values().Condition(expression, session_->StopFrame(), why);
  });
  if (cli::Outcome started = session_->Start(); !started.ok()) {
    *error = started.error;
    return false;
  }
  // connected_ is set only after everything succeeded. On an earlier failure Launch and Attach
  // shut the host down themselves.
  connected_ = true;
  config_ = config;
  config_.chip = chip;
  // Kept only when the symbols actually loaded, so SourcePath does not look beside an unused file.
  symbolsPath_ = session_->Symbols() != nullptr ? symbols : std::string();
  channel_.Output(session_->Symbols() != nullptr
                      ? "symbols from " + symbols + "\n"
                      : std::string("no symbols (no .cdb beside the program): debugging by address\n"));
  // The memory stack: the link reads the target through the host (with the program's code bytes),
  // StopMemory caches over the link, and the target reads through StopMemory.
  link_ = std::make_unique<host::HostTargetMemory>(*host_, session_->CodeBytes());
  memory_ = std::make_unique<StopMemory>(*link_);
  // The stop's own view of the target: only read, never run.
  target_ = std::make_unique<cli::HostRunTarget>(*host_, *memory_, [](std::optional<uint16_t>) { return false; });
  return true;
}

void DebugAdapter::Launch(const Request& r) {
  if (connected_) {
    channel_.Fail(r, "launch: a debug session is already running");
    return;
  }
  const LaunchConfig config = ConfigOf(r.arguments);
  std::string error;
  if (!Connect(config, config.download, &error)) {
    if (host_) host_->Shutdown();  // a download that failed half-way lets go of the ICE
    channel_.Fail(r, "launch: " + error);
    return;
  }
  if (!config.download) {
    channel_.Output("no download: connecting reset the target, halted at " + Hex16(host_->Pc()) + "\n", "important");
  }
  // The client answers "initialized" with its breakpoints and then configurationDone.
  channel_.Event("initialized");
  channel_.Respond(r);
}

void DebugAdapter::Attach(const Request& r) {
  if (connected_) {
    channel_.Fail(r, "attach: a debug session is already running");
    return;
  }
  const LaunchConfig config = ConfigOf(r.arguments);
  std::string error;
  if (!Connect(config, false, &error)) {
    if (host_) host_->Shutdown();
    channel_.Fail(r, "attach: " + error);
    return;
  }
  channel_.Output("attached without a download: connecting reset the target, halted at " + Hex16(host_->Pc()) + "\n",
                  "important");
  channel_.Event("initialized");
  channel_.Respond(r);
}

void DebugAdapter::ConfigurationDone(const Request& r) {
  if (!Ready(r)) return;
  // The response goes first because RunFree blocks in Go until the target stops.
  channel_.Respond(r);
  if (config_.stopOnEntry) {
    StopAtEntry();
  } else {
    RunFree();
  }
}

void DebugAdapter::StopAtEntry() {
  // Without a main and a start address, the stop is reported as "entry" wherever the target is,
  // usually the reset vector after connecting.
  const sdccsymbols::Program* symbols = session_->Symbols();
  const sdccsymbols::Function* main = symbols != nullptr ? symbols->FunctionByName("main") : nullptr;
  if (main == nullptr || !main->start) {
    channel_.Output("stopped at the reset vector " + Hex16(host_->Pc()) + " (no symbols name main)\n");
    Stopped(cli::Outcome::Ok(), "entry", "reset vector");
    return;
  }
  const uint16_t entry = cdebug::FunctionBreakAddress(*symbols, *main);
  nlohmann::json data = nlohmann::json::object();
  cli::Outcome outcome = cli::Outcome::Ok();
  // running_ is set around Until so that a pause request can interrupt the run to main.
  if (host_->Pc() != entry) {
    Leaving();
    running_ = true;
    outcome = session_->Until(entry, &data);
    running_ = false;
  }
  // A breakpoint, a pause or a lost link stopped the run before main; the host's last stop says
  // which.
  if (host_->Ended() || host_->Pc() != entry) {
    Stopped(outcome, host_->LastRunStopped() ? "pause" : "breakpoint");
    return;
  }
  channel_.Output("stopped at entry: main (" + Hex16(entry) + ")\n");
  Stopped(outcome, "entry", "main");
}

// runningFree_ marks a free run apart from steps, for InterruptForUpdate. updating_ is cleared
// before Go so that only a stop requested during this run counts.
void DebugAdapter::RunFree() {
  Leaving();
  channel_.Event("continued", {{"threadId", kThreadId}, {"allThreadsContinued", true}});
  updating_ = false;
  running_ = true;
  runningFree_ = true;
  nlohmann::json data = nlohmann::json::object();
  const cli::Outcome outcome = session_->Go(&data);
  runningFree_ = false;
  running_ = false;
  // Stopped only to change breakpoints: the client sees the run go on.
  if (updating_.exchange(false) && host_->LastRunStopped() && !host_->Ended() && outcome.ok()) {
    resumeWanted_ = true;
    return;
  }
  Stopped(outcome, host_->LastRunStopped() ? "pause" : "breakpoint");
}

// The cached memory, the variable references and the register pane all belong to one stop, so each
// is dropped before the target moves.
void DebugAdapter::Leaving() {
  memory_->Forget();
  nodes_.clear();
  pane_.reset();
}

// A lost link ends the session instead of reporting a stop.
void DebugAdapter::Stopped(const cli::Outcome& outcome, const std::string& reason, const std::string& description) {
  if (host_->Ended()) {
    Lost(outcome.ok() ? std::string("the driver ended debugging") : outcome.error);
    return;
  }
  Leaving();
  nlohmann::json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
  if (!description.empty()) body["description"] = description;
  // The breakpoint ids are those at the PC where the target stopped.
  if (reason == "breakpoint") body["hitBreakpointIds"] = HitIds(host_->Pc());
  if (!outcome.ok()) {
    // A condition that cannot be evaluated stops the target: say why.
    body["text"] = outcome.error;
    channel_.Output(outcome.error + "\n", "stderr");
  }
  channel_.Event("stopped", body);
}

void DebugAdapter::Lost(const std::string& why) {
  channel_.Output("the ICE is gone: " + why + "; the debug session ends\n", "stderr");
  EndSession(1);
}

// Repeated calls send nothing. "exited" always precedes "terminated".
void DebugAdapter::EndSession(int exitCode) {
  if (ended_) return;
  ended_ = true;
  // The program on the chip never exits: the code says how the session
  // ended (0 on request, 1 when the ICE was lost).
  channel_.Event("exited", {{"exitCode", exitCode}});
  channel_.Event("terminated");
}

void DebugAdapter::Threads(const Request& r) {
  channel_.Respond(r, {{"threads", nlohmann::json::array({{{"id", kThreadId}, {"name", "8051"}}})}});
}

void DebugAdapter::Continue(const Request& r) {
  if (!Ready(r)) return;
  channel_.Respond(r, {{"allThreadsContinued", true}});
  RunFree();
}

void DebugAdapter::Pause(const Request& r) {
  // Answered on the reading thread: the worker is busy with the run. A
  // target that is halted already gets no stop request at all.
  if (running_.load()) Interrupt();
  channel_.Respond(r);
}

void DebugAdapter::RunStep(const Request& r, const std::function<cli::Outcome(nlohmann::json*)>& step) {
  // The response goes first because the step blocks until the target stops.
  channel_.Respond(r);
  Leaving();
  nlohmann::json data = nlohmann::json::object();
  running_ = true;
  const cli::Outcome outcome = step(&data);
  running_ = false;
  // The session names a stop that is not the step's end: a breakpoint of
  // the user's reached first, or a stop request.
  const std::string why = data.value("reason", std::string());
  // Any other reason, or none, is reported as a completed step.
  Stopped(outcome, why == "breakpoint" ? "breakpoint" : why == "stopped" ? "pause" : "step");
}

bool DebugAdapter::ByInstruction(const Request& r) const {
  // Without symbols there are no lines, so every step is one instruction.
  return Text(r.arguments, "granularity", "") == "instruction" || session_->Symbols() == nullptr;
}

void DebugAdapter::Next(const Request& r) {
  if (!Ready(r)) return;
  const bool byInstruction = ByInstruction(r);
  // The lambda captures by reference, which is sound because RunStep calls it before returning.
  RunStep(r, [&](nlohmann::json* data) { return byInstruction ? session_->Step(1, data) : session_->Next(data); });
}

void DebugAdapter::StepIn(const Request& r) {
  if (!Ready(r)) return;
  const bool byInstruction = ByInstruction(r);
  RunStep(r, [&](nlohmann::json* data) { return byInstruction ? session_->Step(1, data) : session_->Into(data); });
}

void DebugAdapter::StepOut(const Request& r) {
  if (!Ready(r)) return;
  // Without symbols there is no function to find the caller of, so the request fails before the
  // target moves.
  if (session_->Symbols() == nullptr) {
    channel_.Fail(r, "stepOut needs symbols (the program's .cdb) to find the caller");
    return;
  }
  RunStep(r, [&](nlohmann::json* data) { return session_->Finish(data); });
}

void DebugAdapter::Restart(const Request& r) {
  if (!Ready(r)) return;
  Leaving();
  nlohmann::json data = nlohmann::json::object();
  if (cli::Outcome reset = session_->Reset(&data); !reset.ok()) {
    channel_.Fail(r, "restart: " + reset.error);
    return;
  }
  // The reset leaves the host's PC slot as it was: the register pane's
  // refresh brings the PC the target has now.
  Pane();
  channel_.Output("restart: the driver reset the target\n");
  channel_.Respond(r);
  if (config_.stopOnEntry) {
    StopAtEntry();
  } else {
    RunFree();
  }
}

// The ICE stays connected and the target halted. Only the session is marked ended, with exit code
// 0.
void DebugAdapter::Terminate(const Request& r) {
  if (!Ready(r)) return;
  channel_.Output("terminate: the target is halted at " + Hex16(host_->Pc()) +
                  " (the program on the chip has no end of its own)\n");
  channel_.Respond(r);
  EndSession(0);
}

void DebugAdapter::Disconnect(const Request& r) {
  if (connected_) {
    // The PC and the link state are read before Shutdown.
    const uint16_t pc = host_->Pc();
    const bool lost = host_->Ended();
    host_->Shutdown();
    connected_ = false;
    // The exports offer no way to let the target run on once the driver
    // lets go of the ICE: it stays where it stopped.
    if (!lost) channel_.Output("disconnected: the target stays halted at " + Hex16(pc) + "\n");
  }
  // The request is answered and finished_ set even when no session was connected.
  channel_.Respond(r);
  finished_ = true;
}

}  // namespace morvid::dap
