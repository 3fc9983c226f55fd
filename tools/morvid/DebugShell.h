// The interactive prompt of `morvid debug`: the debugging commands one line
// at a time on one session, until "quit", end of input or Ctrl+C at the
// prompt (Ctrl+C while a command runs stops the target instead).
#pragma once
#include <cstdint>
#include <istream>

#include "DebugSession.h"

namespace morvid::cli {

// Reads commands from `in`; `commandTimeoutMs` bounds each one (0: none).
// The outcome of the last failing command, or success.
Outcome RunDebugShell(DebugSession& session, host::CliHost& host, Reporter& out, std::istream& in,
                      uint32_t commandTimeoutMs);

}  // namespace morvid::cli
