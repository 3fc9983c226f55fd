// The prompt's C-level value commands: print EXPR (with /x, /d, /u or /c),
// set var LVALUE = VALUE, info locals, and a variable's name where read
// takes SPACE:ADDR:LEN.
#pragma once
#include <string>
#include <vector>

#include "args/CommandLine.h"
#include "args/Parsing.h"
#include "debug/DebugCommands.h"

namespace morvid::cli {

// Puts the words into a->expression (a leading /FORMAT into a->format).
void BindExpression(const std::vector<std::string>& words, CommandArguments* a);
Outcome PrintValue(const CommandArguments& a, CommandContext& c);
Outcome SetVariable(const CommandArguments& a, CommandContext& c);
Outcome ShowLocals(CommandContext& c);
// The bytes of the variable (or expression) `text` names, as a range to read;
// false with the reason when symbols are loaded and it names none, and with
// *error untouched when none are loaded.
bool VariableRange(DebugSession& session, const std::string& text, MemoryRange* range, std::string* error);

}  // namespace morvid::cli
