/*
 * Builds the one table of debugging commands that the single commands, the prompt and help all
 * read. Each row gives a name, usage text, summary, operand bounds, option bits, a bind function
 * that stores the operands in CommandArguments, and a handler. The handlers here check operand
 * syntax, turn bad input into kUsage failures, then hand the parsed values to DebugSession, which
 * prints lines and fills the command's json data. RunDebugCommand starts the session, sends
 * "debug" to the prompt shell, and dispatches every other name through FindDebugCommand.
 */
#include "debug/DebugCommands.h"

#include "args/Parsing.h"
#include "debug/DebugShell.h"
#include "debug/MemoryFiles.h"
#include "debug/SourceCommands.h"
#include "debug/ValueCommands.h"

namespace morvid::cli {
namespace {

Outcome Usage(std::string text) { return Outcome::Fail(ExitStatus::kUsage, std::move(text)); }

void NoOperands(const std::vector<std::string>&, CommandArguments*) {}

// A literal SPACE:ADDR:LEN is tried first, then the text as a C variable's bytes; it is a usage
// error only when both fail, reporting whatever `error` holds after the second attempt.
Outcome Read(const CommandArguments& a, CommandContext& c) {
  MemoryRange range;
  std::string error;
  if (!ParseMemoryRange(a.memory, true, &range, &error) && !VariableRange(c.session, a.memory, &range, &error)) {
    return Usage(error);
  }
  return c.session.Read(range, a.output, c.data);
}

Outcome Write(const CommandArguments& a, CommandContext& c) {
  MemoryRange range;
  std::string error;
  if (!ParseMemoryRange(a.memory, false, &range, &error)) return Usage(error);
  // HEXBYTES and -i FILE exclude each other, and one of them is required; a file, when given, is
  // the source of the bytes.
  if (!a.input.empty() && !a.bytes.empty()) return Usage("write takes HEXBYTES or -i FILE, not both");
  std::vector<uint8_t> bytes;
  if (!a.input.empty()) {
    if (!LoadBytes(a.input, &bytes, &error)) return Usage(error);
  } else if (a.bytes.empty()) {
    return Usage("write takes SPACE:ADDR and HEXBYTES or -i FILE");
  } else if (!ParseHexBytes(a.bytes, &bytes)) {
    return Usage("bad hex bytes '" + a.bytes + "' (an even number of hexadecimal digits, e.g. 0102ff)");
  }
  return c.session.Write(range, bytes, c.data);
}

Outcome Step(const CommandArguments& a, CommandContext& c) {
  uint32_t count = 1;
  // An empty count keeps the default of 1, so "step" runs one instruction; "step 0" is refused
  // rather than running nothing.
  if (!a.steps.empty() && (!ParseNumber(a.steps, &count) || count == 0)) {
    return Usage("bad step count '" + a.steps + "' (1 to 4294967295, decimal or 0x hexadecimal)");
  }
  return c.session.Step(count, c.data);
}

Outcome Go(const CommandArguments& a, CommandContext& c) {
  // Breakpoints from -b are set before the run; the first refusal returns its failure, and the
  // target is then never started.
  if (Outcome set = SetBreakpoints(a, c); !set.ok()) return set;
  return c.session.Go(c.data);
}

// The prompt's own words besides the table's commands.
constexpr char kQuitUsage[] = "quit, exit";
constexpr char kQuitSummary[] = "end debugging, as the end of the input does; a line starting with # is a comment";

// Each command shown prints its usage line and an indented summary and adds a {name, usage,
// summary} entry. An empty result list is how an unknown topic is detected.
Outcome Help(const CommandArguments& a, CommandContext& c) {
  nlohmann::json commands = nlohmann::json::array();
  auto show = [&](const std::string& name, const std::string& usage, const char* summary) {
    c.out.Line(usage);
    c.out.Line(std::string("    ") + summary);
    commands.push_back({{"name", name}, {"usage", usage}, {"summary", summary}});
  };
  for (const DebugCommand& command : DebugCommandTable()) {
    if (!a.topic.empty() && a.topic != command.name) continue;
    // The space is added only when usage is non-empty, so "regs" prints as "regs", not "regs ".
    show(command.name, std::string(command.name) + (*command.usage != '\0' ? " " : "") + command.usage,
         command.summary);
  }
  // quit and exit are handled by the prompt loop, not the table, so their help entry is added here
  // by hand.
  if (a.topic.empty() || a.topic == "quit" || a.topic == "exit") show("quit", kQuitUsage, kQuitSummary);
  if (commands.empty()) return Usage("no command '" + a.topic + "' (help lists them)");
  (*c.data)["commands"] = commands;
  return Outcome::Ok();
}

// minOperands and maxOperands bound the word count before bind runs; SIZE_MAX means there is no
// upper limit (break, print, set).
const std::vector<DebugCommand> kCommands = {
    {"read", "SPACE:ADDR:LEN [-o FILE]",
     "read memory (code, data, idata, xdata, pdata), or a C variable's bytes (read total): a hex dump, or a file "
     "(Intel HEX for *.hex, raw otherwise)", 1, 1,
     kOutputOption, [](const std::vector<std::string>& w, CommandArguments* a) { a->memory = w[0]; }, &Read},
    {"write", "SPACE:ADDR (HEXBYTES | -i FILE)", "write memory from hexadecimal bytes or a raw file", 1, 2,
     kInputOption,
     [](const std::vector<std::string>& w, CommandArguments* a) {
       a->memory = w[0];
       // The bytes operand is optional because -i FILE may supply them; Write rejects having both
       // or neither.
       if (w.size() > 1) a->bytes = w[1];
     },
     &Write},
    {"regs", "", "show the registers", 0, 0, kNoOptions, &NoOperands,
     [](const CommandArguments&, CommandContext& c) { return c.session.Registers(c.data); }},
    {"pc", "", "show the program counter", 0, 0, kNoOptions, &NoOperands,
     [](const CommandArguments&, CommandContext& c) { return c.session.Pc(c.data); }},
    {"reset", "", "reset the target", 0, 0, kNoOptions, &NoOperands,
     [](const CommandArguments&, CommandContext& c) { return c.session.Reset(c.data); }},
    {"step", "[N]", "execute N instructions (default 1)", 0, 1, kNoOptions,
     [](const std::vector<std::string>& w, CommandArguments* a) {
       if (!w.empty()) a->steps = w[0];
     },
     &Step},
    {"until", "LOCATION", "run to a code location: ADDR, FILE:LINE or FUNCTION", 1, 1, kNoOptions,
     [](const std::vector<std::string>& w, CommandArguments* a) { a->address = w[0]; }, &RunUntil},
    {"go", "[-b LOCATION[:HITS[:CMD]]]...", "set the breakpoints given, then run until a breakpoint stops the target",
     0, 0, kBreakOption, &NoOperands, &Go},
    {"break", "LOCATION[:HITS[:CMD]]... | LOCATION[:HITS[:CMD]] if COND",
     "set breakpoints (hit count, command line, condition); the single command then runs, the prompt leaves that "
     "to go. LOCATION is ADDR (0x6c), FILE:LINE (counter.c:14) or FUNCTION (accumulate, after its entry code): the "
     "part before the first ':' is an address when it is a number, else a source file of the program (then LINE "
     "follows), else a function; so 14:3 is address 14 hit 3 times, counter.c:14:3 line 14 hit 3 times",
     1, SIZE_MAX, kNoOptions, [](const std::vector<std::string>& w, CommandArguments* a) { a->breaks = w; },
     &SetBreakpoints},
    // C-level debugging (symbols from --symbols FILE.cdb or beside the downloaded HEX file).
    {"next", "", "run to the next C line, calls run through", 0, 0, kNoOptions, &NoOperands, &NextLine},
    {"into", "", "run to the next C line, into the functions called", 0, 0, kNoOptions, &NoOperands, &IntoLine},
    {"finish", "", "run until the current function returns to its caller", 0, 0, kNoOptions, &NoOperands,
     &FinishFunction},
    {"where", "", "the current function and its callers found on the stack", 0, 0, kNoOptions, &NoOperands,
     &ShowCallStack},
    {"source", "[LOCATION]", "the C source around the PC or a location", 0, 1, kNoOptions,
     [](const std::vector<std::string>& w, CommandArguments* a) {
       if (!w.empty()) a->address = w[0];
     },
     &ShowSource},
    {"disassemble", "[LOCATION] [N]", "N instructions (default 8) from the PC or a location", 0, 2, kNoOptions,
     &BindCodeOperands, &ShowCode},
    {"info", "locals | breakpoints",
     "the locals of the function where the target stopped (registers, overlay or stack), or the breakpoints: "
     "number, location, hit count, condition",
     1, 1, kNoOptions, [](const std::vector<std::string>& w, CommandArguments* a) { a->topic = w[0]; }, &ShowInfo},
    // C-level values (with a debug file loaded).
    {"print", "[/x|/d|/u|/c] EXPR",
     "show a C expression's value: names, members (. ->), [index], *, &, comparisons, SPACE:ADDR (one byte); /x hex, "
     "/d signed, /u unsigned, /c character",
     1, SIZE_MAX, kExpressionWords, &BindExpression, &PrintValue},
    {"set", "var LVALUE = VALUE", "write a value into a variable, member or element, in its own space and size", 1,
     SIZE_MAX, kExpressionWords, &BindExpression, &SetVariable},
    {"delete", "N", "remove breakpoint N (info breakpoints numbers them)", 1, 1, kNoOptions,
     [](const std::vector<std::string>& w, CommandArguments* a) { a->topic = w[0]; }, &DeleteBreakpoint},
    {"help", "[COMMAND]", "list the commands, or show one", 0, 1, kNoOptions,
     [](const std::vector<std::string>& w, CommandArguments* a) {
       if (!w.empty()) a->topic = w[0];
     },
     &Help},
};

}  // namespace

const std::vector<DebugCommand>& DebugCommandTable() { return kCommands; }

// Linear search in table order; the first row whose name matches exactly wins; null for an unknown
// name.
const DebugCommand* FindDebugCommand(const std::string& name) {
  for (const DebugCommand& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string TakesText(const DebugCommand& command) {
  // An empty usage string means the command takes no operands.
  if (*command.usage == '\0') return std::string(command.name) + " takes no arguments";
  return std::string(command.name) + " takes " + command.usage;
}

Outcome RunDebugCommand(const std::string& name, const CommandArguments& a, DebugSession& session,
                        host::CliHost& host, Reporter& out, uint32_t timeoutMs, nlohmann::json* data) {
  // Start runs at most once per session, so a failed ICE start is returned again here for every
  // command.
  if (Outcome started = session.Start(); !started.ok()) return started;
  // "debug" is not in the table; it opens the interactive prompt on this same session.
  if (name == "debug") return RunDebugShell(session, host, out, *MakePromptInput(out), timeoutMs, *data);
  // The single command break runs as go -b does: its breakpoints end with
  // the process.
  const DebugCommand* command = FindDebugCommand(name == "break" ? "go" : name);
  if (command == nullptr) return Usage("unknown command " + name);
  CommandContext context{session, out, data};
  return command->run(a, context);
}

}  // namespace morvid::cli
