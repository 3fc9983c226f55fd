// The debugging commands on one ICE: started once (AG_Init 0x0100), then
// memory, registers, run control and breakpoints through the exports. The
// single commands and the interactive prompt share them.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdebug/Evaluator.h"
#include "hostlink/CliHost.h"
#include "hostlink/HostTargetMemory.h"
#include "report/ExitStatus.h"
#include "args/Parsing.h"
#include "report/Reporter.h"
#include "sdccsymbols/Program.h"

namespace morvid::cli {

class DebugSession {
 public:
  DebugSession(host::CliHost& host, Reporter& out) : host_(host), out_(out) {}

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
  Outcome AddBreak(const BreakRequest& request, nlohmann::json* data);
  Outcome Reset(nlohmann::json* data);
  Outcome Pc(nlohmann::json* data);

  // The debug file's program, null when none is loaded.
  const sdccsymbols::Program* Symbols() const { return symbols_ ? &*symbols_ : nullptr; }
  // Loads a debug file (.cdb) for the C-level commands.
  Outcome LoadSymbols(const std::string& path);
  // The evaluator of C expressions on this target and the registers of the
  // stop it reads them at (the register pane, which the driver refreshes at
  // every stop, gives SP and PSW without an ICE command).
  cdebug::Evaluator& Values();
  cdebug::Frame StopFrame();

 private:
  Outcome Stopped(nlohmann::json* data);
  // The code a read may reach: the selected chip's flash, else all the
  // driver maps.
  uint32_t CodeBytes() const;

  host::CliHost& host_;
  Reporter& out_;
  bool started_ = false;
  Outcome startOutcome_;
  std::optional<sdccsymbols::Program> symbols_;
  std::unique_ptr<host::HostTargetMemory> memory_;
  std::unique_ptr<cdebug::Evaluator> values_;
};

}  // namespace morvid::cli
