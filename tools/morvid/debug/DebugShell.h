// The interactive prompt of `morvid debug`: the debugging commands one line
// at a time on one session, in the syntax of the single commands, until
// "quit", end of input or Ctrl+C at the prompt (Ctrl+C while a command runs
// stops the target instead).
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "debug/DebugSession.h"
#include "prompt/LineInput.h"

namespace morvid::cli {

// The prompt's input: the terminal with history when the standard input is
// one (and the output is not JSON), else plain lines of the standard input.
std::unique_ptr<LineInput> MakePromptInput(const Reporter& out);

// Reads commands from `in`; `commandTimeoutMs` bounds each one (0: none):
// a run past it is stopped, and any command past it fails with the timeout
// status. Returns the outcome of the last failing command, or success.
// Ctrl+C at the prompt ends the same way, from the interrupt's thread: the
// driver shut down, the result (with `resultData`) written, the program
// ended with that status.
Outcome RunDebugShell(DebugSession& session, host::CliHost& host, Reporter& out, LineInput& in,
                      uint32_t commandTimeoutMs, const nlohmann::json& resultData);

}  // namespace morvid::cli
