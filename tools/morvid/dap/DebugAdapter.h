// The debug adapter's requests over the command-line debugger: the driver
// loaded and driven through its exports (CliHost), the session's symbols,
// breakpoints, conditions and line stepping (DebugSession), the C values,
// call stack and disassembler of cdebug. Nothing here knows the target by
// itself: each request is translated into what those already do and the
// answer into the protocol's terms.
//
// Threads: Handle runs the requests in order on one worker thread, and
// runs may block it while the target runs; Interrupt comes from the reading
// thread (pause, and before disconnect, terminate or restart) and stops a
// run in flight.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "args/CommandLine.h"
#include "cdebug/CallStack.h"
#include "cdebug/CodeView.h"
#include "cdebug/Evaluator.h"
#include "dap/Channel.h"
#include "dap/DapEvents.h"
#include "dap/StopMemory.h"
#include "debug/DebugSession.h"
#include "debug/HostRunTarget.h"
#include "hostlink/CliHost.h"
#include "hostlink/DriverApi.h"
#include "hostlink/HostTargetMemory.h"
#include "report/Reporter.h"

namespace morvid::dap {

// What launch and attach name (defaults from the command line).
struct LaunchConfig {
  std::string program;   // .ihx/.hex
  std::string symbols;   // .cdb; empty: beside the program
  std::string chip;
  std::string serial;
  std::string sim;
  std::string project;
  std::string library;
  bool download = true;
  bool stopOnEntry = false;
};

class DebugAdapter {
 public:
  DebugAdapter(Channel& channel, cli::GlobalOptions defaults);
  ~DebugAdapter();

  // Runs one checked request (worker thread).
  void Handle(const Request& request);
  // Stops a run in flight (any thread); false when the target was not
  // running. A stop never stays pending for a later run.
  bool Interrupt();
  // A breakpoint list arrives while the target runs free (a continue): the
  // run is stopped without a stopped event, and ResumeIfWanted runs it on
  // once the list is in place. False when no free run was stopped.
  bool InterruptForUpdate();
  // Worker thread, after a breakpoint list.
  void ResumeIfWanted();
  // The client has disconnected or the session ended: the server stops
  // reading once this is true.
  bool Finished() const { return finished_.load(); }
  // Ends the connection to the ICE if one is open (the input ended).
  void Close();
  // How the driver's exports are found: by default in the library a launch
  // names (--library, else the one beside morvid); a benchmark links them in.
  using DriverLoader = std::function<bool(const std::string& library, host::DriverApi* api, std::string* error)>;
  void SetDriverLoader(DriverLoader loader) { loadDriver_ = std::move(loader); }

 private:
  using Handler = void (DebugAdapter::*)(const Request&);
  static const std::map<std::string, Handler>& Handlers();

  // Lifecycle.
  void Initialize(const Request& r);
  void Launch(const Request& r);
  void Attach(const Request& r);
  void ConfigurationDone(const Request& r);
  void Restart(const Request& r);
  void Terminate(const Request& r);
  void Disconnect(const Request& r);
  void Threads(const Request& r);
  // Run control.
  void Continue(const Request& r);
  void Pause(const Request& r);
  void Next(const Request& r);
  void StepIn(const Request& r);
  void StepOut(const Request& r);
  // Breakpoints (AdapterBreakpoints.cpp).
  void SetBreakpoints(const Request& r);
  void SetFunctionBreakpoints(const Request& r);
  void SetInstructionBreakpoints(const Request& r);
  void SetExceptionBreakpoints(const Request& r);
  // Values (AdapterValues.cpp).
  void StackTrace(const Request& r);
  void Scopes(const Request& r);
  void Variables(const Request& r);
  void SetVariable(const Request& r);
  void Evaluate(const Request& r);
  // Memory and code (AdapterMemory.cpp).
  void ReadMemory(const Request& r);
  void WriteMemory(const Request& r);
  void Disassemble(const Request& r);

  // Loads the driver, connects (after a download when `download`), loads
  // the symbols; false with the reason.
  bool Connect(const LaunchConfig& config, bool download, std::string* error);
  LaunchConfig ConfigOf(const nlohmann::json& arguments) const;
  // Fails the request unless a session is connected and halted.
  bool Ready(const Request& r);
  // Before the target runs: caches and references of the stop are dropped.
  void Leaving();
  // After a run: the stopped event (reason from the run), or the end of the
  // session when the ICE was lost.
  void Stopped(const cli::Outcome& outcome, const std::string& reason, const std::string& description = "");
  // The entry stop: main when symbols are loaded, else the reset vector.
  void StopAtEntry();
  // Runs the target until it stops (the worker waits; pause reaches it).
  void RunFree();
  // Answers the request, runs `step` and reports where it stopped.
  void RunStep(const Request& r, const std::function<cli::Outcome(nlohmann::json*)>& step);
  // Steps of one instruction: asked for, or no symbols to step lines by.
  bool ByInstruction(const Request& r) const;
  // The ICE is gone: tell the user and end the session.
  void Lost(const std::string& why);
  void EndSession(int exitCode);

  // The stop's views (AdapterValues.cpp).
  struct Node {
    std::string expression;  // what evaluates it; children append .member or [i]
    std::vector<cdebug::Shown> children;
  };
  enum ScopeReference : int64_t { kLocals = 1, kGlobals = 2, kRegisters = 3, kSfrs = 4, kFirstNode = 16 };
  nlohmann::json VariableOf(const cdebug::Shown& shown, const std::string& expression);
  nlohmann::json RegisterVariables();
  nlohmann::json SfrVariables();
  nlohmann::json GlobalVariables();
  std::vector<cdebug::StackFrame> Frames(std::string* why);
  std::string SourcePath(const std::string& file) const;
  cdebug::Evaluator& Values();
  cdebug::CodeView& Code();
  cdebug::Frame StopFrame();
  // The register pane of this stop, refreshed once (an ICE command per
  // register group).
  const std::vector<std::string>& Pane();

  // Breakpoints of one origin (a source file, the function list, the
  // instruction list): the session's numbers, replaced as a whole.
  struct Placed {
    uint32_t number = 0;
    uint16_t address = 0;
  };
  nlohmann::json PlaceBreakpoint(uint16_t address, const nlohmann::json& entry, std::vector<Placed>* placed,
                                 const std::string& moved = "");
  void RemoveGroup(std::vector<Placed>* group);
  nlohmann::json HitIds(uint16_t pc) const;

  Channel& channel_;
  const cli::GlobalOptions defaults_;
  DriverLoader loadDriver_;
  DapEvents events_;
  bool progressReporting_ = false;
  bool linesStartAt1_ = true;
  LaunchConfig config_;
  std::string symbolsPath_;

  // The connection, in the order it is built.
  std::unique_ptr<host::DriverApi> api_;
  std::unique_ptr<cli::Reporter> log_;  // the session's own lines: JSON events on standard error
  std::unique_ptr<host::CliHost> host_;
  std::unique_ptr<cli::DebugSession> session_;
  std::unique_ptr<host::HostTargetMemory> link_;
  std::unique_ptr<StopMemory> memory_;
  std::unique_ptr<cli::HostRunTarget> target_;
  std::unique_ptr<cdebug::CodeView> code_;
  std::unique_ptr<cdebug::Evaluator> values_;
  std::optional<std::vector<std::string>> pane_;  // the stop's register pane, read once

  std::map<std::string, std::vector<Placed>> sourceBreaks_;
  std::vector<Placed> functionBreaks_;
  std::vector<Placed> instructionBreaks_;
  std::vector<Node> nodes_;  // variablesReference kFirstNode + i, this stop only

  std::atomic<bool> running_{false};
  std::atomic<bool> runningFree_{false};
  std::atomic<bool> updating_{false};
  bool resumeWanted_ = false;
  std::atomic<bool> finished_{false};
  bool connected_ = false;
  bool ended_ = false;
};

}  // namespace morvid::dap
