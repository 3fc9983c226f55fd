// The stop as the client's panes show it: the call stack, the scopes
// (Locals, Globals, Registers with the PSW flags and the active bank, SFRs),
// variables with children, evaluate and setVariable. Everything is read
// through the stop's memory (one read per memory window); the SFR scope,
// one ICE command per register, only when the client expands it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core8051/disassembler.h"
#include "dap/DebugAdapter.h"
#include "hostlink/MemorySpaces.h"

namespace morvid::dap {
namespace {

using Json = nlohmann::json;

// The name RegisterName gives the PSW line. RegisterVariables treats every pane line after it as
// one of the PSW flags and hangs those lines under it as children.
constexpr char kPswName[] = "psw";

// Lowercase hex, zero-padded to at least `digits` digits. For example, Hex(0xD0, 2) gives "0xd0"
// and Hex(5, 4) gives "0x0005".
std::string Hex(uint32_t value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// "PC  $" is how the register pane names the program counter.
std::string RegisterName(const std::string& paneName) {
  // rfind at position 0 is a prefix test, so "PC  $" and any other name starting with "PC" become
  // "pc". Every other name passes through unchanged, in the pane's own spelling.
  if (paneName.rfind("PC", 0) == 0) return "pc";
  return paneName;
}

// The data address of a register the client may set: R0-R7 of the active
// bank, and the byte registers that are SFRs.
std::optional<uint16_t> RegisterAddress(const std::string& name, uint8_t psw) {
  // The bank is PSW bits 4-3, and each bank holds 8 bytes. For example, with psw = 0x18 the bank
  // is 3, so "r5" maps to 3 * 8 + 5 = 0x1D. Only a lowercase "r" followed by 0-7 matches.
  if (name.size() == 2 && name[0] == 'r' && name[1] >= '0' && name[1] <= '7') {
    return static_cast<uint16_t>(((psw >> 3) & 3) * 8 + (name[1] - '0'));
  }
  // The names are compared exactly. Any name outside this table, such as "pc" or a flag, gets
  // nullopt, and SetVariable refuses to set it.
  static const struct {
    const char* name;
    uint16_t address;
  } kSfrs[] = {{"a", 0xE0}, {"b", 0xF0}, {"sp", 0x81}, {"psw", 0xD0}};
  for (const auto& sfr : kSfrs) {
    if (name == sfr.name) return sfr.address;
  }
  return std::nullopt;
}

// An empty parent is a node with no expression of its own, such as the PSW flags, so its children
// get none either. Names starting with '[' are elements: "buf" + "[2]" gives "buf[2]". Other names
// are members: "s" + "x" gives "s.x".
std::string ChildExpression(const std::string& parent, const std::string& child) {
  if (parent.empty()) return "";
  return child.rfind('[', 0) == 0 ? parent + child : parent + "." + child;
}

}  // namespace

// The evaluator is built on first use over the session's symbols and the stop's memory, then kept
// in values_ and reused.
cdebug::Evaluator& DebugAdapter::Values() {
  if (!values_) values_ = std::make_unique<cdebug::Evaluator>(session_->Symbols(), *memory_);
  return *values_;
}

// Like Values(), it is built once over the stop's target and the session's symbols, then kept in
// code_.
cdebug::CodeView& DebugAdapter::Code() {
  if (!code_) code_ = std::make_unique<cdebug::CodeView>(*target_, session_->Symbols());
  return *code_;
}

// The pane is fetched from the host only when pane_ is empty. Leaving and SetVariable clear it, so
// the next call fetches it again.
const std::vector<std::string>& DebugAdapter::Pane() {
  if (!pane_) pane_ = host_->Registers();
  return *pane_;
}

// The session derives the frame from the pane lines, so each call uses the cached pane rather than
// asking the ICE again.
cdebug::Frame DebugAdapter::StopFrame() { return session_->FrameOf(Pane()); }

// The file is looked for first beside the symbols file, then as given, relative to the working
// directory. The error_code overloads make a filesystem error count as not found instead of
// throwing. An empty result makes StackTrace send only the source's name.
std::string DebugAdapter::SourcePath(const std::string& file) const {
  namespace fs = std::filesystem;
  std::error_code failure;
  if (!symbolsPath_.empty()) {
    const fs::path beside = fs::path(symbolsPath_).parent_path() / file;
    if (fs::is_regular_file(beside, failure)) return fs::absolute(beside, failure).lexically_normal().string();
  }
  if (fs::is_regular_file(file, failure)) return fs::absolute(file, failure).lexically_normal().string();
  return "";
}

// Without symbols there is a single frame at the host's PC, with no function and no line. With
// symbols, Backtrace fills the frames and may leave a reason in `why` when it could not walk
// further.
std::vector<cdebug::StackFrame> DebugAdapter::Frames(std::string* why) {
  std::vector<cdebug::StackFrame> frames;
  const sdccsymbols::Program* symbols = session_->Symbols();
  if (symbols == nullptr) {
    frames.push_back({host_->Pc(), nullptr, std::nullopt, 0});
    return frames;
  }
  cdebug::Backtrace(*symbols, *target_, Code(), &frames, why);
  return frames;
}

void DebugAdapter::StackTrace(const Request& r) {
  if (!Ready(r)) return;
  std::string why;
  const std::vector<cdebug::StackFrame> frames = Frames(&why);
  // This is checked after Frames because the backtrace reads through the ICE and may be what lost
  // the link.
  if (host_->Ended()) {
    channel_.Fail(r, "stackTrace: the ICE link is lost");
    Lost("the driver ended debugging");
    return;
  }
  // A negative startFrame becomes 0, and levels of 0 or less means all frames. For example, with 5
  // frames, startFrame 2 and levels 2 give ids 2 and 3. The id is the index into frames, and
  // totalFrames is always the full count.
  const auto start = static_cast<std::size_t>(std::max<int64_t>(0, r.arguments.value("startFrame", int64_t{0})));
  const int64_t levels = r.arguments.value("levels", int64_t{0});
  Json list = Json::array();
  for (std::size_t i = start; i < frames.size() && (levels <= 0 || list.size() < static_cast<std::size_t>(levels));
       ++i) {
    const cdebug::StackFrame& frame = frames[i];
    Json entry = {{"id", i},
                  {"name", frame.function != nullptr ? frame.function->name : Hex(frame.pc, 4)},
                  {"line", 0},
                  {"column", 0},
                  {"instructionPointerReference", Hex(frame.pc, 4)}};
    // Symbol lines count from 1. For a client that counts from 0, both the line and the column are
    // moved down by one.
    if (frame.line) {
      const std::string path = SourcePath(frame.line->file);
      entry["source"] = {{"name", std::filesystem::path(frame.line->file).filename().string()}};
      if (!path.empty()) entry["source"]["path"] = path;
      entry["line"] = linesStartAt1_ ? frame.line->line : frame.line->line - 1;
      entry["column"] = linesStartAt1_ ? 1 : 0;
    } else {
      // A frame with no source line, such as one shown by address only, is marked "subtle".
      entry["presentationHint"] = "subtle";
    }
    list.push_back(entry);
  }
  // The reason is sent only with the first page, so paged requests do not repeat it.
  if (!why.empty() && start == 0) channel_.Output("call stack: " + why + "\n");
  channel_.Respond(r, {{"stackFrames", list}, {"totalFrames", frames.size()}});
}

void DebugAdapter::Scopes(const Request& r) {
  if (!Ready(r)) return;
  // A missing or non-numeric frameId throws a json exception, which Handle turns into a
  // malformed-arguments failure.
  const int64_t frame = r.arguments["frameId"].get<int64_t>();
  Json scopes = Json::array();
  const bool symbols = session_->Symbols() != nullptr;
  // Locals belong to the innermost frame: a caller's registers are gone.
  if (symbols && frame == 0) {
    scopes.push_back({{"name", "Locals"}, {"presentationHint", "locals"}, {"variablesReference", kLocals},
                      {"expensive", false}});
  }
  // Globals need symbols. Registers and SFRs are always offered, and SFRs are marked expensive so
  // the client does not expand them on its own.
  if (symbols) scopes.push_back({{"name", "Globals"}, {"variablesReference", kGlobals}, {"expensive", false}});
  scopes.push_back({{"name", "Registers"}, {"presentationHint", "registers"}, {"variablesReference", kRegisters},
                    {"expensive", false}});
  scopes.push_back({{"name", "SFRs"}, {"variablesReference", kSfrs}, {"expensive", true}});
  channel_.Respond(r, {{"scopes", scopes}});
}

// A failed value shows its text in angle brackets. A value with children gets a node, and its
// reference is kFirstNode plus the node's index; for example, the third node pushed gets
// kFirstNode + 2. Leaving clears nodes_, so a reference is valid only at the stop that made it.
Json DebugAdapter::VariableOf(const cdebug::Shown& shown, const std::string& expression) {
  Json variable = {{"name", shown.name},
                   {"value", shown.failed ? "<" + shown.text + ">" : cdebug::FlatText(shown)},
                   {"type", shown.type},
                   {"variablesReference", 0}};
  if (!expression.empty()) variable["evaluateName"] = expression;
  if (!shown.failed && !shown.children.empty()) {
    nodes_.push_back({expression, shown.children});
    variable["variablesReference"] = kFirstNode + static_cast<int64_t>(nodes_.size()) - 1;
    // For example, a value with 3 omitted children reads "<flat text> (3 more)".
    if (shown.omitted != 0) {
      variable["value"] = cdebug::FlatText(shown) + " (" + std::to_string(shown.omitted) + " more)";
    }
  }
  return variable;
}

Json DebugAdapter::GlobalVariables() {
  const sdccsymbols::Program* program = session_->Symbols();
  std::vector<const sdccsymbols::Symbol*> globals;
  // The function at the PC decides which file's static variables are visible. A PC outside every
  // function hides all of them.
  const sdccsymbols::Function* here = program->FunctionAt(host_->Pc());
  for (const sdccsymbols::Symbol& symbol : program->Symbols()) {
    // Locals, unplaced symbols, typeless symbols, functions and SFR or sbit symbols are left out.
    // SFRs have their own scope.
    if (symbol.visibility == sdccsymbols::Visibility::kLocal || !symbol.HasLocation()) continue;
    if (symbol.type == nullptr || symbol.type->kind == sdccsymbols::TypeKind::kFunction) continue;
    if (symbol.space == sdccsymbols::Space::kSfr || symbol.space == sdccsymbols::Space::kSbit) continue;
    // A file's static variables are named from inside that file only.
    if (symbol.visibility == sdccsymbols::Visibility::kFile && (here == nullptr || here->module != symbol.module)) {
      continue;
    }
    globals.push_back(&symbol);
  }
  // Sorting by name keeps the order the same from one stop to the next.
  std::sort(globals.begin(), globals.end(), [](auto* a, auto* b) { return a->name < b->name; });
  const cdebug::Frame frame = StopFrame();
  // All of them announced first: one read per memory window for the scope.
  for (const sdccsymbols::Symbol* symbol : globals) {
    std::string why;
    if (const auto storage = Values().StorageOf(symbol->name, frame, &why)) {
      memory_->Want(storage->space, storage->address, storage->size);
    }
  }
  memory_->Fetch();
  Json list = Json::array();
  for (const sdccsymbols::Symbol* symbol : globals) {
    list.push_back(VariableOf(Values().Evaluate(symbol->name, frame), symbol->name));
  }
  return list;
}

Json DebugAdapter::RegisterVariables() {
  const std::vector<std::string> pane = Pane();
  Json list = Json::array();
  std::vector<cdebug::Shown> flags;
  bool afterPsw = false;
  uint32_t psw = 0;
  // Only lines with '=' count. Lines before PSW become top-level entries, and every line after PSW
  // becomes a bit flag instead.
  for (const std::string& line : pane) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = RegisterName(line.substr(0, equals));
    const std::string value = line.substr(equals + 1);
    if (afterPsw) {
      cdebug::Shown flag;
      flag.name = name;
      flag.type = "bit";
      flag.text = value;
      flags.push_back(flag);
      continue;
    }
    if (name == kPswName) {
      afterPsw = true;
      // Base 0 reads "0x18" as 24. Text that does not parse gives 0.
      psw = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
    }
    list.push_back({{"name", name}, {"value", value}, {"variablesReference", 0}});
  }
  // The flags node has an empty expression, so SetVariable refuses the flags. Without a PSW line
  // no node is made, and the bank below shows 0.
  for (Json& entry : list) {
    if (entry["name"] != kPswName) continue;
    nodes_.push_back({"", flags});
    entry["variablesReference"] = kFirstNode + static_cast<int64_t>(nodes_.size()) - 1;
  }
  // For example, psw 0x08 gives bank 1, shown as "1 (R0-R7 at 0x08)".
  list.push_back({{"name", "bank"},
                  {"value", std::to_string((psw >> 3) & 3) + " (R0-R7 at " + Hex(((psw >> 3) & 3) * 8, 2) + ")"},
                  {"variablesReference", 0}});
  return list;
}

Json DebugAdapter::SfrVariables() {
  // The standard names, and those the program's header declares besides.
  std::map<uint16_t, std::string> names;
  // The loop runs over a 16-bit counter so that the test against 0xFF can end it; an 8-bit counter
  // would wrap. Standard names come first, and the program's symbols fill only the addresses still
  // unnamed.
  for (uint16_t address = cdebug::kFirstSfr; address <= 0xFF; ++address) {
    if (auto name = core8051::SfrName(static_cast<uint8_t>(address))) names[address] = *name;
  }
  if (const sdccsymbols::Program* program = session_->Symbols()) {
    for (const sdccsymbols::Symbol& symbol : program->Symbols()) {
      if (symbol.space == sdccsymbols::Space::kSfr && symbol.address && *symbol.address >= cdebug::kFirstSfr &&
          *symbol.address <= 0xFF && !names.count(*symbol.address)) {
        names[*symbol.address] = symbol.name;
      }
    }
  }
  Json list = Json::array();
  for (const auto& [address, name] : names) {
    std::vector<uint8_t> byte;
    std::string why;
    // Each SFR is a separate one-byte read. A failed read shows its reason in angle brackets.
    // evaluateName "data:0xNN" lets the watch or console write the register.
    const bool read = memory_->Read(cdebug::kSpaceData, address, 1, &byte, &why);
    list.push_back({{"name", name},
                    {"value", read ? Hex(byte[0], 2) : "<" + why + ">"},
                    {"evaluateName", "data:" + Hex(address, 2)},
                    {"memoryReference", "data:" + Hex(address, 2)},
                    {"variablesReference", 0}});
    // After the link is lost no further reads are tried, and Variables then fails the request.
    if (host_->Ended()) break;
  }
  return list;
}

void DebugAdapter::Variables(const Request& r) {
  if (!Ready(r)) return;
  const int64_t reference = r.arguments["variablesReference"].get<int64_t>();
  Json list = Json::array();
  switch (reference) {
    case kLocals:
      if (session_->Symbols() != nullptr) {
        for (const cdebug::Shown& local : Values().Locals(StopFrame())) list.push_back(VariableOf(local, local.name));
      }
      break;
    case kGlobals:
      if (session_->Symbols() != nullptr) list = GlobalVariables();
      break;
    case kRegisters: list = RegisterVariables(); break;
    case kSfrs: list = SfrVariables(); break;
    default: {
      // Any reference other than the four scope constants is a node index offset by kFirstNode.
      const int64_t index = reference - kFirstNode;
      if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) {
        channel_.Fail(r, "variables: no variables under reference " + std::to_string(reference) +
                             " at this stop");
        return;
      }
      // Evaluating children appends to nodes_, which could move its elements, so a reference into
      // nodes_ could dangle.
      const Node node = nodes_[static_cast<std::size_t>(index)];  // a copy: children add nodes
      for (const cdebug::Shown& child : node.children) {
        list.push_back(VariableOf(child, ChildExpression(node.expression, child.name)));
      }
    }
  }
  // This is checked after the list is built because any scope may have read through the ICE.
  if (host_->Ended()) {
    channel_.Fail(r, "variables: the ICE link is lost");
    Lost("the driver ended debugging");
    return;
  }
  // Paging works as in StackTrace: a negative start becomes 0, and a count of 0 or less means the
  // rest.
  const auto start = static_cast<std::size_t>(std::max<int64_t>(0, r.arguments.value("start", int64_t{0})));
  const int64_t count = r.arguments.value("count", int64_t{0});
  if (start > 0 || count > 0) {
    Json page = Json::array();
    for (std::size_t i = start; i < list.size() && (count <= 0 || page.size() < static_cast<std::size_t>(count)); ++i) {
      page.push_back(list[i]);
    }
    list = page;
  }
  channel_.Respond(r, {{"variables", list}});
}

void DebugAdapter::SetVariable(const Request& r) {
  if (!Ready(r)) return;
  const int64_t reference = r.arguments["variablesReference"].get<int64_t>();
  const std::string name = r.arguments["name"].get<std::string>();
  const std::string value = r.arguments["value"].get<std::string>();
  std::string lvalue;
  // A local or global is set by its name. A register becomes its data address in the bank the
  // stop's PSW selects; for example, psw 0x10 with "r2" gives "data:0x12".
  if (reference == kLocals || reference == kGlobals) {
    lvalue = name;
  } else if (reference == kRegisters) {
    const std::optional<uint16_t> address = RegisterAddress(name, StopFrame().psw);
    if (!address) {
      channel_.Fail(r, "setVariable: " + name + " cannot be set here (R0-R7, a, b, sp and psw can)");
      return;
    }
    lvalue = "data:" + Hex(*address, 2);
  } else if (reference == kSfrs) {
    channel_.Fail(r, "setVariable: write an SFR through its name in the watch or debug console (data:0xNN = value)");
    return;
  } else {
    const int64_t index = reference - kFirstNode;
    // A node with an empty expression, such as the PSW flags, cannot be rebuilt into an lvalue.
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size() || nodes_[index].expression.empty()) {
      channel_.Fail(r, "setVariable: " + name + " cannot be set at this stop");
      return;
    }
    lvalue = ChildExpression(nodes_[static_cast<std::size_t>(index)].expression, name);
  }
  const cdebug::Frame frame = StopFrame();
  std::string error;
  if (!Values().Assign(lvalue, value, frame, &error)) {
    channel_.Fail(r, "setVariable: " + lvalue + ": " + error);
    return;
  }
  // The value is read back with a fresh StopFrame because the frame comes from the pane, which the
  // write may have changed.
  pane_.reset();  // a register written may be one the pane shows
  const cdebug::Shown shown = Values().Evaluate(lvalue, StopFrame());
  Json body = {{"value", shown.failed ? "<" + shown.text + ">" : cdebug::FlatText(shown)}};
  if (!shown.type.empty()) body["type"] = shown.type;
  channel_.Respond(r, body);
}

void DebugAdapter::Evaluate(const Request& r) {
  if (!Ready(r)) return;
  const std::string expression = r.arguments["expression"].get<std::string>();
  // Input made only of spaces and tabs counts as empty.
  if (expression.find_first_not_of(" \t") == std::string::npos) {
    channel_.Fail(r, "evaluate: an empty expression");
    return;
  }
  const cdebug::Frame frame = StopFrame();
  const cdebug::Shown shown = Values().Evaluate(expression, frame);
  // The link check comes before the failure check, so a lost ICE ends the session instead of being
  // reported as an expression error.
  if (host_->Ended()) {
    channel_.Fail(r, "evaluate: the ICE link is lost");
    Lost("the driver ended debugging");
    return;
  }
  if (shown.failed) {
    channel_.Fail(r, expression + ": " + shown.text);
    return;
  }
  // VariableOf also registers a node for any children, so the result is expandable in the console
  // or watch.
  Json variable = VariableOf(shown, expression);
  Json body = {{"result", variable["value"]}, {"type", shown.type},
               {"variablesReference", variable["variablesReference"]}};
  std::string why;
  // Where the expression has storage, the client gets "<space>:0xNNNN" for its memory view, the
  // address padded to 4 digits.
  if (const auto storage = Values().StorageOf(expression, frame, &why)) {
    body["memoryReference"] = std::string(host::SpaceName(storage->space)) + ":" + Hex(storage->address, 4);
  }
  channel_.Respond(r, body);
}

}  // namespace morvid::dap
