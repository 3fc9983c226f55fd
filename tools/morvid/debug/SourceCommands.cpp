/*
 * Handlers that turn parsed command arguments into calls on the debugging session, checking
 * operands first and returning a usage failure for a bad one. Setting breakpoints is the involved
 * case. It splits off conditions written either inside one quoted word or as the words that
 * follow. It resolves every location, and only then adds the breakpoints.
 */
#include "debug/SourceCommands.h"

#include "args/Parsing.h"
#include "debug/ValueCommands.h"

namespace morvid::cli {
namespace {

constexpr char kIf[] = "if";
// The spaces matter: a location that merely contains "if", such as a function name, is not split.
constexpr char kIfInside[] = " if ";

Outcome Usage(std::string text) { return Outcome::Fail(ExitStatus::kUsage, std::move(text)); }

struct PendingBreak {
  BreakRequest request;
  std::string condition;
};

}  // namespace

Outcome SetBreakpoints(const CommandArguments& a, CommandContext& c) {
  // Each location checked before any breakpoint is set.
  std::vector<PendingBreak> pending;
  std::vector<std::string> words = a.breaks;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    std::string condition;
    if (const std::size_t inside = word.find(kIfInside); inside != std::string::npos) {
      // sizeof counts the terminator, so this skips the four characters of " if ": "main:2 if x >
      // 3" gives location "main:2" and condition "x > 3".
      condition = word.substr(inside + sizeof kIfInside - 1);  // -b "LOCATION if COND"
      word.resize(inside);
    } else if (i + 1 < words.size() && words[i + 1] == kIf) {
      for (std::size_t j = i + 2; j < words.size(); ++j) condition += (condition.empty() ? "" : " ") + words[j];
      if (condition.empty()) return Usage("'if' needs a condition after it");
      words.resize(i + 1);
    }
    // Only reached when "if" comes first, with no location before it.
    if (word == kIf) return Usage("'if' follows a location: break LOCATION if COND");
    cdebug::CodeLocation location;
    if (Outcome found = c.session.Locate(word, true, &location); !found.ok()) {
      return Usage("bad breakpoint '" + word + "': " + found.error +
                   " (ADDR, FILE:LINE or FUNCTION, then :HITS[:CMD]; ADDR 0 to 0xffff, HITS 1 up)");
    }
    pending.push_back({{location.address, location.hits, location.command}, condition});
  }
  for (const PendingBreak& entry : pending) {
    if (Outcome added = c.session.AddBreak(entry.request, c.data, entry.condition); !added.ok()) return added;
  }
  return Outcome::Ok();
}

Outcome RunUntil(const CommandArguments& a, CommandContext& c) {
  cdebug::CodeLocation location;
  // until takes no hit count, so the location is parsed without one.
  if (Outcome found = c.session.Locate(a.address, false, &location); !found.ok()) return found;
  return c.session.Until(location.address, c.data);
}

Outcome NextLine(const CommandArguments&, CommandContext& c) { return c.session.Next(c.data); }
Outcome IntoLine(const CommandArguments&, CommandContext& c) { return c.session.Into(c.data); }
Outcome FinishFunction(const CommandArguments&, CommandContext& c) { return c.session.Finish(c.data); }
Outcome ShowCallStack(const CommandArguments&, CommandContext& c) { return c.session.Where(c.data); }
Outcome ShowSource(const CommandArguments& a, CommandContext& c) { return c.session.Source(a.address, c.data); }

void BindCodeOperands(const std::vector<std::string>& words, CommandArguments* a) {
  if (!words.empty()) a->address = words[0];
  if (words.size() > 1) a->steps = words[1];
}

Outcome ShowCode(const CommandArguments& a, CommandContext& c) {
  uint32_t count = 0;
  // An empty count stays 0, which the session replaces with its default; an explicit 0 is refused.
  if (!a.steps.empty() && (!ParseNumber(a.steps, &count) || count == 0)) {
    return Usage("bad instruction count '" + a.steps + "' (1 up)");
  }
  return c.session.Disassemble(a.address, count, c.data);
}

Outcome ShowInfo(const CommandArguments& a, CommandContext& c) {
  // "break" is accepted as a short form of "breakpoints".
  if (a.topic == "breakpoints" || a.topic == "break") return c.session.InfoBreakpoints(c.data);
  if (a.topic == "locals") return ShowLocals(c);
  return Usage("info takes locals or breakpoints");
}

Outcome DeleteBreakpoint(const CommandArguments& a, CommandContext& c) {
  uint32_t number = 0;
  // The number is the one info breakpoints lists for each entry.
  if (!ParseNumber(a.topic, &number)) return Usage("bad breakpoint number '" + a.topic + "' (info breakpoints)");
  return c.session.DeleteBreak(number, c.data);
}

}  // namespace morvid::cli
