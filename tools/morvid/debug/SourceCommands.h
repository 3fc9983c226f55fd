// The handlers of the C-level debugging commands: breakpoints on code
// locations (with conditions), line stepping, the call stack, the source and
// code views, and the breakpoint list.
#pragma once
#include "debug/DebugCommands.h"

namespace morvid::cli {

// break/go -b: LOCATION[:HITS[:CMD]]... or one LOCATION[:HITS[:CMD]] if COND.
Outcome SetBreakpoints(const CommandArguments& a, CommandContext& c);
// until LOCATION.
Outcome RunUntil(const CommandArguments& a, CommandContext& c);
Outcome NextLine(const CommandArguments& a, CommandContext& c);
Outcome IntoLine(const CommandArguments& a, CommandContext& c);
Outcome FinishFunction(const CommandArguments& a, CommandContext& c);
Outcome ShowCallStack(const CommandArguments& a, CommandContext& c);
// source [LOCATION]: a.address.
Outcome ShowSource(const CommandArguments& a, CommandContext& c);
// disassemble [LOCATION] [N]: a.address, a.steps.
Outcome ShowCode(const CommandArguments& a, CommandContext& c);
// info WHAT: a.topic.
Outcome ShowInfo(const CommandArguments& a, CommandContext& c);
// delete N: a.topic.
Outcome DeleteBreakpoint(const CommandArguments& a, CommandContext& c);

// The operands of disassemble [LOCATION] [N]: a single operand is always the
// location.
void BindCodeOperands(const std::vector<std::string>& words, CommandArguments* a);

}  // namespace morvid::cli
