// The C-level half of the debugging session: symbols, code locations,
// conditional breakpoints, line stepping, the call stack and the source and
// code views.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cdebug/CallStack.h"
#include "cdebug/CodeView.h"
#include "cdebug/Stepper.h"
#include "debug/DebugSession.h"
#include "debug/HostRunTarget.h"

namespace morvid::cli {
namespace {

constexpr uint32_t kSourceContext = 5;  // lines shown before and after
// Instructions listed by disassemble when no count is given.
constexpr uint32_t kDefaultInstructions = 8;

std::string Hex16(uint32_t value) {
  char text[8];
  // The value is masked to 16 bits, so the text is at most "0xffff" and fits the buffer with its
  // terminator.
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

DebugSession::DebugSession(host::CliHost& host, Reporter& out) : host_(host), out_(out) {}
DebugSession::~DebugSession() = default;

Outcome DebugSession::LoadSymbols() {
  SymbolsLoad load = cli::LoadSymbols(symbolsRequest_);
  // An empty path means no debug file was named or found; the session then works by address and
  // prints nothing.
  if (load.path.empty()) return Outcome::Ok();
  nlohmann::json event = {{"event", "symbols"}, {"file", load.path}, {"loaded", load.program != nullptr}};
  if (!load.refusal.empty()) {
    event["reason"] = load.refusal;
    out_.Event(event);
    const std::string text = "symbols " + load.path + " refused: " + load.refusal;
    // Named by the user: the session does not go on without them.
    if (!symbolsRequest_.path.empty()) return Outcome::Fail(ExitStatus::kUsage, text);
    // A file found in the project is only reported, and the session goes on by address.
    out_.Line(text + " (debugging by address)");
    return Outcome::Ok();
  }
  if (!load.notice.empty()) event["notice"] = load.notice;
  out_.Event(event);
  out_.Line("symbols from " + load.path + (load.notice.empty() ? "" : " (" + load.notice + ")"));
  symbols_ = std::move(load.program);
  values_.reset();  // an evaluator reads the symbols it was made with
  // Source file names from the debug file are looked up in this folder first.
  symbolsFolder_ = std::filesystem::path(load.path).parent_path().string();
  return Outcome::Ok();
}

Outcome DebugSession::Locate(const std::string& text, bool withHits, cdebug::CodeLocation* location) const {
  std::string error;
  // symbols_ may be null here, in which case the parser gets no symbol table.
  if (!cdebug::ParseCodeLocation(text, symbols_.get(), withHits, location, &error)) {
    return Outcome::Fail(ExitStatus::kUsage, error);
  }
  return Outcome::Ok();
}

void DebugSession::DescribeStop(nlohmann::json* data) {
  // Without symbols, or at an address outside any known function, the stop gets no description.
  if (symbols_ == nullptr) return;
  const uint16_t pc = host_.Pc();
  const sdccsymbols::Function* function = symbols_->FunctionAt(pc);
  if (function == nullptr) return;
  // Not "line": a prompt command's event names its text so.
  nlohmann::json& location = (*data)["location"];
  location["function"] = function->name;
  const std::optional<sdccsymbols::SourceLine> line = symbols_->LineAt(pc);
  // Inside a function but without a C line, only the address description is printed.
  if (!line) {
    out_.Line(cdebug::DescribeAddress(symbols_.get(), pc));
    return;
  }
  location["file"] = line->file;
  location["line"] = line->line;
  out_.Line(function->name + " at " + FileName(line->file) + ":" + std::to_string(line->line));
  std::vector<std::string> text;
  // The line's text is printed only when its source file can be found, with the number
  // right-aligned in seven columns.
  if (SourceLines(line->file, line->line, line->line, &text) && !text.empty()) {
    char number[16];
    std::snprintf(number, sizeof number, "%7u  ", line->line);
    out_.Line(number + text.front());
  }
}

bool DebugSession::SourceLines(const std::string& file, uint32_t first, uint32_t last,
                               std::vector<std::string>* lines) const {
  namespace fs = std::filesystem;
  std::ifstream in;
  // The symbols folder is tried first, then the name as given. For an absolute name both are the
  // same path, because joining an absolute path replaces the folder.
  for (const fs::path& candidate : {fs::path(symbolsFolder_) / file, fs::path(file)}) {
    in.open(candidate);
    if (in) break;
    // clear resets the failed state left by a failed open, so the next candidate can be opened.
    in.clear();
  }
  if (!in) return false;
  lines->clear();
  std::string text;
  // Reading stops after line `last` or at the end of the file. Fewer lines, even none, may come
  // back while the call still succeeds.
  for (uint32_t number = 1; number <= last && std::getline(in, text); ++number) {
    if (number >= first) lines->push_back(text);
  }
  return true;
}

HostRunTarget& DebugSession::Target() {
  // Made once and kept. Its callback routes every resumed run through RunPastFalseConditions.
  if (!target_) {
    target_ = std::make_unique<HostRunTarget>(host_, Memory(), [this](std::optional<uint16_t> until) {
      return RunPastFalseConditions(until);
    });
  }
  return *target_;
}

cdebug::CodeView& DebugSession::Code() {
  // Made on first use, with the symbols loaded at that time.
  if (!code_) code_ = std::make_unique<cdebug::CodeView>(Target(), symbols_.get());
  return *code_;
}

bool DebugSession::ConditionFalseHere() {
  // Entries without a condition are skipped; the first entry at the PC that has a condition
  // decides, and if none has one the stop stands.
  for (const SessionBreak& entry : breaks_) {
    if (entry.address != host_.Pc() || entry.condition.empty()) continue;
    if (!condition_) {
      conditionError_ = "no evaluator for conditions in this build";
      return false;
    }
    std::string error;
    const std::optional<bool> holds = condition_(entry.condition, &error);
    // A condition that cannot be evaluated stops the run, with the reason kept in conditionError_.
    if (!holds) {
      conditionError_ = entry.condition + ": " + error;
      return false;
    }
    return !*holds;
  }
  return false;
}

bool DebugSession::RunPastFalseConditions(std::optional<uint16_t> until) {
  conditionError_.clear();
  // Resumes only while all of these hold: the target lives, the user has not stopped it, it is not
  // at the run-to address, and the stop's condition is false. A stop at the run-to address itself
  // is never skipped.
  while (!host_.Ended() && !host_.LastRunStopped() && (!until || host_.Pc() != *until) && ConditionFalseHere()) {
    if (until) {
      host_.GoUntil(*until);
    } else {
      host_.Go();
    }
  }
  // False only when the target ended; a stop on a condition error still returns true.
  return !host_.Ended();
}

Outcome DebugSession::Stepped(const cdebug::StepResult& result, nlohmann::json* data) {
  (*data)["steps"] = result.steps;
  (*data)["runs"] = result.runs;
  switch (result.end) {
    // A refused step fails with the stepper's reason, and a lost target maps to the lost outcome.
    // The other ends report the stop, tagged "breakpoint" or "stopped" when the step did not end
    // on a new line.
    case cdebug::StepEnd::kRefused: return Outcome::Fail(ExitStatus::kFailed, result.why);
    case cdebug::StepEnd::kLost: return Outcome::IceLost();
    case cdebug::StepEnd::kElsewhere: (*data)["reason"] = "breakpoint"; break;
    case cdebug::StepEnd::kInterrupted: (*data)["reason"] = "stopped"; break;
    case cdebug::StepEnd::kLine: break;
  }
  return Stopped(data);
}

Outcome DebugSession::Next(nlohmann::json* data) {
  if (symbols_ == nullptr) return Outcome::Fail(ExitStatus::kUsage, "next needs symbols (--symbols FILE.cdb)");
  // A fresh stepper is made for each command, over the shared target and code view.
  return Stepped(cdebug::Stepper(*symbols_, Target(), Code()).Next(), data);
}

Outcome DebugSession::Into(nlohmann::json* data) {
  if (symbols_ == nullptr) return Outcome::Fail(ExitStatus::kUsage, "into needs symbols (--symbols FILE.cdb)");
  return Stepped(cdebug::Stepper(*symbols_, Target(), Code()).Into(), data);
}

Outcome DebugSession::Finish(nlohmann::json* data) {
  if (symbols_ == nullptr) return Outcome::Fail(ExitStatus::kUsage, "finish needs symbols (--symbols FILE.cdb)");
  return Stepped(cdebug::Stepper(*symbols_, Target(), Code()).Finish(), data);
}

Outcome DebugSession::Where(nlohmann::json* data) {
  if (symbols_ == nullptr) return Outcome::Fail(ExitStatus::kUsage, "where needs symbols (--symbols FILE.cdb)");
  std::vector<cdebug::StackFrame> frames;
  std::string why;
  // The backtrace may be partial. The frames found are still printed and returned before the
  // failure is reported.
  const bool complete = cdebug::Backtrace(*symbols_, Target(), Code(), &frames, &why);
  // A lost target takes precedence over a partial stack.
  if (host_.Ended()) return Outcome::IceLost();
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const cdebug::StackFrame& frame = frames[i];
    nlohmann::json entry = {{"pc", frame.pc}};
    std::string text = "#" + std::to_string(i) + "  " + Hex16(frame.pc);
    if (frame.function != nullptr) {
      entry["function"] = frame.function->name;
      text += " in " + frame.function->name;
    }
    if (frame.line) {
      entry["file"] = frame.line->file;
      entry["line"] = frame.line->line;
      text += " at " + FileName(frame.line->file) + ":" + std::to_string(frame.line->line);
    }
    out_.Line(text);
    list.push_back(entry);
  }
  (*data)["frames"] = list;
  if (!complete) return Outcome::Fail(ExitStatus::kFailed, why);
  return Outcome::Ok();
}

Outcome DebugSession::Source(const std::string& location, nlohmann::json* data) {
  if (symbols_ == nullptr) return Outcome::Fail(ExitStatus::kUsage, "source needs symbols (--symbols FILE.cdb)");
  uint16_t address = host_.Pc();
  if (!location.empty()) {
    cdebug::CodeLocation at;
    if (Outcome found = Locate(location, false, &at); !found.ok()) return found;
    address = at.address;
  }
  const std::optional<sdccsymbols::SourceLine> line = symbols_->LineAt(address);
  if (!line) return Outcome::Fail(ExitStatus::kFailed, "no C line at " + Hex16(address));
  const uint32_t first = line->line > kSourceContext ? line->line - kSourceContext : 1;
  std::vector<std::string> text;
  if (!SourceLines(line->file, first, line->line + kSourceContext, &text)) {
    return Outcome::Fail(ExitStatus::kFailed, "cannot read the source file " + line->file);
  }
  nlohmann::json lines = nlohmann::json::array();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto number = static_cast<uint32_t>(first + i);
    char prefix[16];
    // The current line is marked with "=>".
    std::snprintf(prefix, sizeof prefix, "%s%5u  ", number == line->line ? "=>" : "  ", number);
    out_.Line(prefix + text[i]);
    lines.push_back({{"line", number}, {"text", text[i]}});
  }
  (*data)["location"] = {{"file", line->file}, {"line", line->line}};
  (*data)["lines"] = lines;
  return Outcome::Ok();
}

Outcome DebugSession::Disassemble(const std::string& location, uint32_t count, nlohmann::json* data) {
  uint16_t address = host_.Pc();
  if (!location.empty()) {
    cdebug::CodeLocation at;
    if (Outcome found = Locate(location, false, &at); !found.ok()) return found;
    address = at.address;
  }
  // 0 means no count was given.
  if (count == 0) count = kDefaultInstructions;
  nlohmann::json list = nlohmann::json::array();
  std::string shown;  // the function and line last named
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<core8051::Instruction> instruction = Code().At(address);
    // A lost target is reported first. A missing first instruction means the address itself has no
    // readable code, while a later gap just ends the listing.
    if (!instruction) {
      if (host_.Ended()) return Outcome::IceLost();
      if (i == 0) return Outcome::Fail(ExitStatus::kUsage, "no code the driver maps at " + Hex16(address));
      break;
    }
    std::string bytes;
    for (uint8_t b = 0; b < instruction->length; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x ", instruction->bytes[b]);
      bytes += hex;
    }
    const std::string where = cdebug::DescribeAddress(symbols_.get(), address);
    char text[96];
    std::snprintf(text, sizeof text, "%s %s  %-9s %s", address == host_.Pc() ? "=>" : "  ", Hex16(address).c_str(),
                  bytes.c_str(), instruction->text.c_str());
    // The symbolic location is appended only when it differs from the previous line's, so a run of
    // instructions on one C line is labelled once.
    out_.Line(std::string(text) + (where.empty() || where == shown ? "" : "    ; " + where));
    shown = where;
    list.push_back({{"address", address}, {"text", instruction->text}, {"length", instruction->length}});
    // Stops at the top of the address space instead of wrapping: at 0xfffe, a 3-byte instruction
    // ends the listing.
    if (uint32_t{address} + instruction->length > 0xFFFF) break;
    address = static_cast<uint16_t>(address + instruction->length);
  }
  (*data)["instructions"] = list;
  return Outcome::Ok();
}

Outcome DebugSession::InfoBreakpoints(nlohmann::json* data) {
  nlohmann::json list = nlohmann::json::array();
  if (breaks_.empty()) out_.Line("no breakpoints");
  for (const SessionBreak& entry : breaks_) {
    const std::string where = cdebug::DescribeAddress(symbols_.get(), entry.address);
    // The host's remaining hit count for this address.
    const uint32_t left = host_.HitsLeft(entry.address);
    std::string text = std::to_string(entry.number) + "  " + Hex16(entry.address);
    if (!where.empty()) text += " in " + where;
    // Hit counts are shown only when more than one hit is needed.
    if (entry.hits > 1) text += "  hits " + std::to_string(entry.hits) + " (count now " + std::to_string(left) + ")";
    if (!entry.command.empty()) text += "  runs " + entry.command;
    if (!entry.condition.empty()) text += "  if " + entry.condition;
    out_.Line(text);
    nlohmann::json item = {{"number", entry.number}, {"address", entry.address}, {"hits", entry.hits},
                           {"hits_left", left}};
    if (!entry.command.empty()) item["command"] = entry.command;
    if (!entry.condition.empty()) item["condition"] = entry.condition;
    list.push_back(item);
  }
  (*data)["breakpoints"] = list;
  return Outcome::Ok();
}

Outcome DebugSession::DeleteBreak(uint32_t number, nlohmann::json* data) {
  for (auto entry = breaks_.begin(); entry != breaks_.end(); ++entry) {
    if (entry->number != number) continue;
    // The message uses the entry's fields before erase invalidates the iterator, and the loop
    // returns right after erasing.
    host_.RemoveBreakpoint(entry->address);
    (*data)["deleted"] = number;
    out_.Line("deleted breakpoint " + std::to_string(number) + " at " + Hex16(entry->address));
    breaks_.erase(entry);
    return Outcome::Ok();
  }
  return Outcome::Fail(ExitStatus::kUsage,
                       "no breakpoint " + std::to_string(number) + " (info breakpoints lists them)");
}

}  // namespace morvid::cli
