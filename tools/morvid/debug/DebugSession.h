// The debugging commands on one ICE: started once (AG_Init 0x0100), then
// memory, registers, run control and breakpoints through the exports. The
// single commands and the interactive prompt share them.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostlink/CliHost.h"
#include "report/ExitStatus.h"
#include "args/Parsing.h"
#include "report/Reporter.h"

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

 private:
  Outcome Stopped(nlohmann::json* data);
  // The code a read may reach: the selected chip's flash, else all the
  // driver maps.
  uint32_t CodeBytes() const;

  host::CliHost& host_;
  Reporter& out_;
  bool started_ = false;
  Outcome startOutcome_;
};

}  // namespace morvid::cli
