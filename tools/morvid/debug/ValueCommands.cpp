/*
 * Carries out the prompt's C-level value commands against the stopped session. BindExpression
 * fills the expression and an optional /FORMAT, which PrintValue evaluates; SetVariable splits a
 * "var L = R" text at its assignment sign; ShowLocals lists the locals of the function holding the
 * stop frame's pc. Each command reads c.session's evaluator at c.session.StopFrame() and reports
 * twice: a text line to c.out and JSON under (*c.data). VariableRange turns a named variable into
 * the space, address and size that a memory read takes.
 */
#include "debug/ValueCommands.h"

#include <cstdio>

namespace morvid::cli {
namespace {

constexpr char kNoSymbols[] = "no symbols are loaded (--symbols FILE.cdb)";

Outcome Usage(std::string text) { return Outcome::Fail(ExitStatus::kUsage, std::move(text)); }

// The whole word must match. An empty word (no /FORMAT given) selects natural; anything else, such
// as "/X" or "/xd", returns false and leaves *format untouched.
bool ParseFormat(const std::string& text, cdebug::Format* format) {
  static const struct {
    const char* text;
    cdebug::Format format;
  } kFormats[] = {{"", cdebug::Format::kNatural},
                  {"/x", cdebug::Format::kHex},
                  {"/d", cdebug::Format::kSigned},
                  {"/u", cdebug::Format::kUnsigned},
                  {"/c", cdebug::Format::kChar}};
  for (const auto& f : kFormats) {
    if (text == f.text) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

// Recursive. A failed value carries only name, type and "error". Otherwise "value" holds the
// flattened text, and "children" appears only when there are children; "omitted" is written only
// alongside them and only when nonzero.
nlohmann::json ToJson(const cdebug::Shown& shown) {
  nlohmann::json value = {{"name", shown.name}, {"type", shown.type}};
  if (shown.failed) {
    value["error"] = shown.text;
    return value;
  }
  value["value"] = cdebug::FlatText(shown);
  if (!shown.children.empty()) {
    nlohmann::json children = nlohmann::json::array();
    for (const cdebug::Shown& child : shown.children) children.push_back(ToJson(child));
    value["children"] = children;
    if (shown.omitted != 0) value["omitted"] = shown.omitted;
  }
  return value;
}

// The '=' of an assignment: not part of ==, !=, <= or >=.
std::size_t AssignmentSign(const std::string& text) {
  // Returns the first '=' that has no '=' next to it and no '!', '<' or '>' before it. In "a[i==1]
  // = 2", index 3 has '=' after it and index 4 has '=' before it, so 8 is returned. "x == 3" gives
  // npos.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') continue;
    const bool joined = (i > 0 && std::string("=!<>").find(text[i - 1]) != std::string::npos) ||
                        (i + 1 < text.size() && text[i + 1] == '=');
    if (!joined) return i;
  }
  return std::string::npos;
}

std::string Trimmed(const std::string& text) {
  // Only spaces are stripped, not tabs. An empty or all-space text gives "", which SetVariable
  // rejects as usage.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void BindExpression(const std::vector<std::string>& words, CommandArguments* a) {
  std::size_t first = 0;
  // Only the first word can be a format, so "print /x v" binds "/x" and "v", while a later "/x"
  // stays in the expression. The words are rejoined with single spaces and appended to
  // a->expression.
  if (!words.empty() && words[0].front() == '/') a->format = words[first++];
  for (std::size_t i = first; i < words.size(); ++i) a->expression += (i == first ? "" : " ") + words[i];
}

Outcome PrintValue(const CommandArguments& a, CommandContext& c) {
  cdebug::Format format = cdebug::Format::kNatural;
  // The format is checked before the expression, so "print /q" reports the format rather than the
  // missing EXPR.
  if (!ParseFormat(a.format, &format)) return Usage("unknown format '" + a.format + "' (/x, /d, /u or /c)");
  if (a.expression.empty()) return Usage("print takes EXPR");
  cdebug::Evaluator& values = c.session.Values();
  const cdebug::Shown shown = values.Evaluate(a.expression, c.session.StopFrame(), format);
  (*c.data)["value"] = ToJson(shown);
  if (shown.failed) return Outcome::Fail(ExitStatus::kFailed, a.expression + ": " + shown.text);
  c.out.Line(a.expression + " = " + cdebug::FlatText(shown));
  return Outcome::Ok();
}

Outcome SetVariable(const CommandArguments& a, CommandContext& c) {
  const std::string usage = "set takes var LVALUE = VALUE";
  // The literal "var " must open the text, so "set x = 1" is usage.
  if (a.expression.rfind("var ", 0) != 0) return Usage(usage);
  const std::string assignment = a.expression.substr(4);
  // For "var p->n = 5" the assignment is "p->n = 5". The sign found is at index 5, giving lvalue
  // "p->n" and value "5".
  const std::size_t sign = AssignmentSign(assignment);
  if (sign == std::string::npos) return Usage(usage);
  const std::string lvalue = Trimmed(assignment.substr(0, sign));
  const std::string value = Trimmed(assignment.substr(sign + 1));
  if (lvalue.empty() || value.empty()) return Usage(usage);
  cdebug::Evaluator& values = c.session.Values();
  const cdebug::Frame frame = c.session.StopFrame();
  std::string error;
  if (!values.Assign(lvalue, value, frame, &error)) return Outcome::Fail(ExitStatus::kFailed, lvalue + ": " + error);
  // The lvalue is read back at the same frame in natural format, so the line shows what the target
  // holds after the assignment.
  const cdebug::Shown shown = values.Evaluate(lvalue, frame);
  (*c.data)["value"] = ToJson(shown);
  c.out.Line(lvalue + " = " + cdebug::FlatText(shown));
  return Outcome::Ok();
}

Outcome ShowLocals(CommandContext& c) {
  const sdccsymbols::Program* program = c.session.Symbols();
  // Finding the function needs symbols, so without them this fails instead of printing an empty
  // list.
  if (program == nullptr) return Outcome::Fail(ExitStatus::kFailed, kNoSymbols);
  const cdebug::Frame frame = c.session.StopFrame();
  const sdccsymbols::Function* function = program->FunctionAt(frame.pc);
  if (function == nullptr) {
    char pc[8];
    // "0x1234" and its terminator take 7 of the 8 bytes.
    std::snprintf(pc, sizeof pc, "0x%04x", frame.pc);
    return Outcome::Fail(ExitStatus::kFailed, std::string("no function holds ") + pc);
  }
  const std::vector<cdebug::Shown> locals = c.session.Values().Locals(frame);
  nlohmann::json list = nlohmann::json::array();
  for (const cdebug::Shown& local : locals) {
    // A failed local prints "name: reason" instead of "name = value"; its JSON is collected in the
    // same order either way.
    c.out.Line(local.name + (local.failed ? ": " + local.text : " = " + cdebug::FlatText(local)));
    list.push_back(ToJson(local));
  }
  // An empty list still succeeds, and the function is named in both the text and the JSON.
  if (locals.empty()) c.out.Line("no locals in " + function->name);
  (*c.data)["function"] = function->name;
  (*c.data)["locals"] = list;
  return Outcome::Ok();
}

bool VariableRange(DebugSession& session, const std::string& text, MemoryRange* range, std::string* error) {
  std::string why;
  const std::optional<cdebug::Storage> storage = session.Values().StorageOf(text, session.StopFrame(), &why);
  if (!storage) {
    // The reason is set only when symbols are loaded. Otherwise *error keeps whatever the caller
    // had, so the caller can tell "names nothing" from "no symbols".
    if (session.Symbols() != nullptr) *error = "'" + text + "': " + why;
    return false;
  }
  *range = MemoryRange{storage->space, storage->address, storage->size};
  return true;
}

}  // namespace morvid::cli
