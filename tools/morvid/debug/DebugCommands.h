// The debugging commands (read, write, regs, pc, reset, step, until, go,
// break, help): one table of each command's name, operands, options and
// handler, which the single commands, the prompt's dispatch and its help
// share, so that a command reads the same on the command line and at the
// prompt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args/CommandLine.h"
#include "debug/DebugSession.h"
#include "hostlink/CliHost.h"
#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

// The options a command takes besides its operands.
enum CommandOption : unsigned {
  kNoOptions = 0,
  kOutputOption = 1,  // -o, --output FILE
  kInputOption = 2,   // -i, --input FILE
  kBreakOption = 4,   // -b, --break ADDR[:HITS[:CMD]], repeatable
  kExpressionWords = 8,  // the words are a C expression: no options, "-1" a minus
};

struct CommandContext {
  DebugSession& session;
  Reporter& out;
  nlohmann::json* data;  // the command's data for its result
};

struct DebugCommand {
  const char* name;
  const char* usage;    // operands and options, e.g. "SPACE:ADDR:LEN [-o FILE]"; empty: none
  const char* summary;  // what it does
  std::size_t minOperands;
  std::size_t maxOperands;
  unsigned options;  // CommandOption bits
  // Puts the operands (their count checked) where the handler reads them.
  void (*bind)(const std::vector<std::string>& operands, CommandArguments* a);
  Outcome (*run)(const CommandArguments& a, CommandContext& context);
};

const std::vector<DebugCommand>& DebugCommandTable();
// The command named `name`, or null.
const DebugCommand* FindDebugCommand(const std::string& name);
// "read takes SPACE:ADDR:LEN [-o FILE]", "regs takes no arguments".
std::string TakesText(const DebugCommand& command);

// Runs the single command `name` (the prompt for "debug"); `timeoutMs`
// bounds each command of the prompt, `data` receives the command's data.
Outcome RunDebugCommand(const std::string& name, const CommandArguments& a, DebugSession& session,
                        host::CliHost& host, Reporter& out, uint32_t timeoutMs, nlohmann::json* data);

}  // namespace morvid::cli
