// The debugging commands on one ICE: started once (AG_Init 0x0100), then
// memory, registers, run control and breakpoints through the exports. The
// single commands and the interactive prompt share them.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdebug/CodeLocation.h"
#include "cdebug/Evaluator.h"
#include "debug/SessionSymbols.h"
#include "hostlink/CliHost.h"
#include "hostlink/HostTargetMemory.h"
#include "report/ExitStatus.h"
#include "args/Parsing.h"
#include "report/Reporter.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {
class CodeView;
struct StepResult;
}

namespace morvid::cli {

class HostRunTarget;

// Whether a breakpoint's condition holds at a stop; nullopt with *error when
// it cannot be evaluated.
using ConditionHook = std::function<std::optional<bool>(const std::string& expression, std::string* error)>;

class DebugSession {
 public:
  DebugSession(host::CliHost& host, Reporter& out);
  ~DebugSession();

  // Starts debugging once; later calls return the first result. No ICE is kNoIce.
  Outcome Start();
  // Each prints its human-readable lines and fills `data` for the result.
  // A range outside what the driver reaches of its space is a usage error.
  // `outputPath` empty: a hex dump; a name ending in .hex: Intel HEX; else raw bytes.
  Outcome Read(const MemoryRange& range, const std::string& outputPath, nlohmann::json* data);
  Outcome Write(const MemoryRange& range, const std::vector<uint8_t>& bytes, nlohmann::json* data);
  Outcome Registers(nlohmann::json* data);
  Outcome Step(uint32_t count, nlohmann::json* data);
  Outcome Go(nlohmann::json* data);
  Outcome Until(uint16_t address, nlohmann::json* data);
  // A condition, when given, is evaluated at each stop there: a go goes on
  // while it is false.
  Outcome AddBreak(const BreakRequest& request, nlohmann::json* data, const std::string& condition = "");
  Outcome Reset(nlohmann::json* data);
  Outcome Pc(nlohmann::json* data);

  // C-level debugging. Symbols are found when the session starts.
  void RequestSymbols(const SymbolsRequest& request) { symbolsRequest_ = request; }
  const sdccsymbols::Program* Symbols() const { return symbols_.get(); }
  void SetConditionHook(ConditionHook hook) { condition_ = std::move(hook); }
  // A code location as written (address, FILE:LINE or function, see
  // cdebug/CodeLocation.h); a usage error when it names nothing.
  Outcome Locate(const std::string& text, bool withHits, cdebug::CodeLocation* location) const;
  Outcome Next(nlohmann::json* data);
  Outcome Into(nlohmann::json* data);
  Outcome Finish(nlohmann::json* data);
  Outcome Where(nlohmann::json* data);
  Outcome Source(const std::string& location, nlohmann::json* data);
  Outcome Disassemble(const std::string& location, uint32_t count, nlohmann::json* data);
  Outcome InfoBreakpoints(nlohmann::json* data);
  Outcome DeleteBreak(uint32_t number, nlohmann::json* data);
  // The evaluator of C expressions on this target and the registers of the
  // stop it reads them at (the register pane, which the driver refreshes at
  // every stop, gives SP and PSW without an ICE command).
  cdebug::Evaluator& Values();
  cdebug::Frame StopFrame();
  // The same from register pane lines read already (CliHost::Registers).
  cdebug::Frame FrameOf(const std::vector<std::string>& pane) const;
  // The code a read may reach: the selected chip's flash, else all the
  // driver maps.
  uint32_t CodeBytes() const;

 private:
  struct SessionBreak {
    uint32_t number = 0;
    uint16_t address = 0;
    uint32_t hits = 1;
    std::string command;
    std::string condition;
  };

  Outcome Stopped(nlohmann::json* data);
  // The function, file and line of the PC, and the line's text, shown and
  // put into the command's data.
  void DescribeStop(nlohmann::json* data);
  // The text of a line of a source file; empty when the file cannot be read.
  bool SourceLines(const std::string& file, uint32_t first, uint32_t last, std::vector<std::string>* lines) const;
  Outcome LoadSymbols();
  // Runs on (a go, or to `until`) while the target stops at a breakpoint
  // whose condition is false; false when the target was lost. A condition
  // that cannot be evaluated stops there, its reason in conditionError_.
  bool RunPastFalseConditions(std::optional<uint16_t> until);
  // True when the target stands at a conditional breakpoint whose condition
  // is false.
  bool ConditionFalseHere();
  cdebug::CodeView& Code();
  HostRunTarget& Target();
  // The target's memory as the C-level code reads it: ranges the driver
  // does not reach are refused with the reason.
  host::HostTargetMemory& Memory();
  Outcome Stepped(const cdebug::StepResult& result, nlohmann::json* data);
  host::CliHost& host_;
  Reporter& out_;
  bool started_ = false;
  Outcome startOutcome_;
  SymbolsRequest symbolsRequest_;
  std::unique_ptr<sdccsymbols::Program> symbols_;
  std::string symbolsFolder_;  // where source file names are looked up first
  ConditionHook condition_;
  std::vector<SessionBreak> breaks_;
  uint32_t nextBreak_ = 1;
  std::string conditionError_;  // why the last run stopped at a condition
  std::unique_ptr<HostRunTarget> target_;
  std::unique_ptr<cdebug::CodeView> code_;
  std::unique_ptr<host::HostTargetMemory> memory_;
  std::unique_ptr<cdebug::Evaluator> values_;
};

}  // namespace morvid::cli
