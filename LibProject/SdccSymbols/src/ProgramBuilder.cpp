/*
 * Accumulates parsed debug records into a Program and ties them together in Finish. Each function
 * and symbol record claims a key built from its scoped name, and linker address records wait in a
 * list until Finish looks those keys up. Finish must run once, after every record is added: it
 * binds addresses, sizes structs and arrays, stretches function ends over trailing epilogue
 * instructions, sorts functions and lines by address, gives modules their source files and moves
 * the Program out. Skipped records are counted in a Diagnostics, and only the first twenty are
 * described.
 */
#include "ProgramBuilder.h"

#include <algorithm>
#include <cstdint>

namespace sdccsymbols {

namespace {

constexpr std::size_t kMaxMessages = 20;

// "main.scale" names function scale of module main; older compilers wrote
// the function alone.
void SplitLocalOwner(std::string_view owner, const std::string& currentModule, Symbol& symbol) {
  // Splits at the first dot, so "main.scale" gives module main and function scale, and "a.b.c"
  // gives module a and function "b.c"; with no dot the record belongs to the module being read.
  const size_t dot = owner.find('.');
  if (dot == std::string_view::npos) {
    symbol.module = currentModule;
    symbol.function = std::string(owner);
  } else {
    symbol.module = std::string(owner.substr(0, dot));
    symbol.function = std::string(owner.substr(dot + 1));
  }
}

std::string FileStem(std::string_view file) {
  // Drops any directory part, after either separator, then everything from the last dot:
  // "src/main.c" gives "main", and a name with no dot is kept whole because rfind's npos makes
  // substr take the rest.
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file.substr(0, file.rfind('.')));
}

}  // namespace

void NoteSkipped(Diagnostics& diagnostics, std::size_t lineNumber, const SkipReason& reason) {
  ++diagnostics.skipped;
  // The skip is counted even once twenty messages are kept; from then on skips are only counted.
  if (diagnostics.messages.size() >= kMaxMessages) return;
  std::string message = "line " + std::to_string(lineNumber) + ": ";
  message.append(reason.lead).append(reason.text).append(reason.detail);
  diagnostics.messages.push_back(std::move(message));
}

std::string ProgramBuilder::KeyOf(const ScopedName& scoped) {
  // Built once per record: one allocation, the numbers written in place.
  const std::string level = std::to_string(scoped.level);
  const std::string block = std::to_string(scoped.block);
  std::string key;
  // The reserve matches the final length exactly: kind, owner, three '$', name and both numbers.
  // Kind 'L', owner "main.scale", name i, level 1 and block 2 give "Lmain.scale$i$1$2"; a
  // sub-level dropped from the level is not part of the key.
  key.reserve(1 + scoped.owner.size() + 1 + scoped.name.size() + 1 + level.size() + 1 + block.size());
  key.push_back(scoped.kind);
  key.append(scoped.owner).append("$").append(scoped.name);
  key.append("$").append(level).append("$").append(block);
  return key;
}

void ProgramBuilder::BeginModule(std::string name) {
  // module_ is copied before name is moved into the list, and the search runs first because the
  // lambda compares against name; a module is listed once however often it begins.
  module_ = name;
  // usable_ counts calls, not distinct entries: repeated modules, duplicate records and
  // AddSymbol's function-typed records all raise it, while AddAsmLine never does.
  ++usable_;
  const auto known = std::find_if(program_.modules_.begin(), program_.modules_.end(),
                                  [&](const Module& module) { return module.name == name; });
  if (known == program_.modules_.end()) program_.modules_.push_back(Module{std::move(name), {}});
}

void ProgramBuilder::AddFunction(const ScopedName& scoped, const Type* type, const FunctionAttributes& attributes) {
  ++usable_;
  // A function recorded twice keeps its first record.
  if (!byKey_.try_emplace(KeyOf(scoped), Binding{Target::kFunction, program_.functions_.size()}).second) return;
  Function function;
  function.name = std::string(scoped.name);
  function.fileStatic = scoped.kind == 'F';
  // A file-static function's module comes from its record's owner, and any other function takes
  // the module being read, so BeginModule has to come before that module's functions.
  function.module = function.fileStatic ? std::string(scoped.owner) : module_;
  function.type = type;
  function.isInterrupt = attributes.isInterrupt;
  function.interruptNumber = attributes.interruptNumber;
  function.registerBank = attributes.registerBank;
  function.stackSize = attributes.stackSize;
  program_.functions_.push_back(std::move(function));
}

void ProgramBuilder::AddSymbol(const ScopedName& scoped, const Type* type, Placement placement) {
  // type must not be null, because its kind is read first. The function-typed return comes before
  // any key is claimed, so an address record for that name still binds to the function.
  ++usable_;
  // Functions come again as symbols of function type: their F record says more.
  if (type->kind == TypeKind::kFunction) return;
  // A global declared in several modules is recorded once per module.
  if (!byKey_.try_emplace(KeyOf(scoped), Binding{Target::kSymbol, program_.symbols_.size()}).second) return;
  Symbol symbol;
  symbol.name = std::string(scoped.name);
  symbol.scope = Scope{scoped.level, scoped.block};
  symbol.type = type;
  // Any kind other than G or F is treated as local, and its owner is split.
  if (scoped.kind == 'G') {
    symbol.visibility = Visibility::kGlobal;
    symbol.module = module_;
  } else if (scoped.kind == 'F') {
    symbol.visibility = Visibility::kFile;
    symbol.module = std::string(scoped.owner);
  } else {
    symbol.visibility = Visibility::kLocal;
    SplitLocalOwner(scoped.owner, module_, symbol);
  }
  symbol.space = placement.space;
  symbol.onStack = placement.onStack;
  symbol.stackOffset = placement.stackOffset;
  symbol.registers = std::move(placement.registers);
  program_.symbols_.push_back(std::move(symbol));
}

void ProgramBuilder::AddStruct(std::string module, std::string name, std::vector<Member> members) {
  ++usable_;
  // Every module that includes a struct's header records it again.
  const StructType* known = program_.StructByName(name, module);
  // A match from another module does not count: only a struct already recorded under this same
  // module is a duplicate.
  if (known != nullptr && known->module == module) return;
  StructType type;
  type.name = std::move(name);
  type.module = std::move(module);
  type.members = std::move(members);
  bool allAtStart = true;
  for (const Member& member : type.members) {
    // The size is the furthest member end, worked out in 64 bits, and an end beyond 32 bits is
    // ignored. Members at offset 0 (2 bytes) and offset 2 (4 bytes) give size 6.
    const uint64_t memberEnd = static_cast<uint64_t>(member.offset) + member.type->size;
    if (memberEnd > type.size && memberEnd <= UINT32_MAX) type.size = static_cast<uint32_t>(memberEnd);
    allAtStart = allAtStart && member.offset == 0;
  }
  // Two or more members, all at offset 0, make a union sized by its largest member; a single
  // member at offset 0 stays a struct.
  type.isUnion = type.members.size() > 1 && allAtStart;
  program_.structs_.push_back(std::move(type));
}

void ProgramBuilder::AddLine(std::string file, uint32_t line, Scope scope, uint16_t address) {
  ++usable_;
  program_.lines_.push_back(LineEntry{std::move(file), line, scope, address});
}

void ProgramBuilder::AddAsmLine(std::string_view module, uint32_t line, uint16_t address) {
  // The map compares with std::less<>, so a view finds an entry without building a string; a
  // string is made only the first time a module is seen.
  auto found = asmLines_.find(module);
  if (found == asmLines_.end()) found = asmLines_.try_emplace(std::string(module)).first;
  found->second.emplace_back(line, address);
}

void ProgramBuilder::AddAddress(const ScopedName& scoped, uint16_t address, bool end, std::size_t lineNumber) {
  ++usable_;
  // Binding waits for Finish because an address record may come before the record that claims its
  // key.
  pending_.push_back(PendingAddress{KeyOf(scoped), address, end, lineNumber});
}

void ProgramBuilder::BindAddresses(Diagnostics& diagnostics) {
  // Starts first, so that an end before its function's start is recognised
  // whatever the records' order.
  for (const bool ends : {false, true}) {
    for (const PendingAddress& pending : pending_) {
      if (pending.end != ends) continue;
      const auto found = byKey_.find(pending.key);
      // For the records that are not skipped, a later start or variable address overwrites an
      // earlier one.
      if (found == byKey_.end()) {
        NoteSkipped(diagnostics, pending.lineNumber, {"address of ", pending.key, ", which no record defines"});
      } else if (found->second.target == Target::kSymbol) {
        if (ends) {
          NoteSkipped(diagnostics, pending.lineNumber, {"end address of variable ", pending.key});
        } else {
          program_.symbols_[found->second.index].address = pending.address;
        }
      } else if (!ends) {
        program_.functions_[found->second.index].start = pending.address;
      } else {
        Function& function = program_.functions_[found->second.index];
        // An end is kept when its function has no start at all.
        if (function.start && pending.address < *function.start) {
          NoteSkipped(diagnostics, pending.lineNumber, {"end of ", pending.key, " before its start"});
        } else {
          function.end = pending.address;
        }
      }
    }
  }
}

void ProgramBuilder::ResolveStructSizes() {
  // Nodes were made innermost first, so an array's element is sized before it.
  for (Type& type : program_.types_) {
    if (type.kind == TypeKind::kStruct && type.size == 0) {
      // Looks the struct up by name alone, and an unknown name leaves the size at 0; nodes that
      // already have a size, such as outermost ones with a nonzero record size, are not touched.
      if (const StructType* found = program_.StructByName(type.structName)) type.size = found->size;
    } else if (type.kind == TypeKind::kArray && type.size == 0 && type.target != nullptr) {
      // An array of 4 whose element struct was just sized 6 becomes 24, and a product beyond 32
      // bits leaves the size at 0.
      const uint64_t bytes = static_cast<uint64_t>(type.count) * type.target->size;
      if (bytes <= UINT32_MAX) type.size = static_cast<uint32_t>(bytes);
    }
  }
}

// The linker's end record marks where the compiler put the function's end
// label, and the peephole optimiser may move instructions of the epilogue
// (loading the return value) behind it. The assembler line records show
// them: after the end record's instruction, the function goes on through
// instructions at most an instruction's length apart, up to the next
// function's start or a jump to another area.
void ProgramBuilder::ExtendFunctionEnds() {
  constexpr uint32_t kMaxInstructionLength = 3;
  std::vector<uint16_t> starts;
  for (const Function& function : program_.functions_) {
    if (function.start) starts.push_back(*function.start);
  }
  std::sort(starts.begin(), starts.end());
  const auto isStart = [&](uint16_t address) { return std::binary_search(starts.begin(), starts.end(), address); };
  // Pairs sort by line first, so each module's records fall into assembler-file order, which is
  // the order the walk below follows.
  for (auto& [module, lines] : asmLines_) std::sort(lines.begin(), lines.end());
  for (Function& function : program_.functions_) {
    const auto found = asmLines_.find(function.module);
    if (!function.start || !function.end || found == asmLines_.end()) continue;
    const std::vector<std::pair<uint32_t, uint16_t>>& lines = found->second;
    const auto byAddress = [](uint16_t address) {
      return [address](const std::pair<uint32_t, uint16_t>& line) { return line.second == address; };
    };
    const auto first = std::find_if(lines.begin(), lines.end(), byAddress(*function.start));
    // The end is searched for only at or after the start's line. If the start is missing, first is
    // the end of the list, and the function is left as it is.
    auto last = std::find_if(first, lines.end(), byAddress(*function.end));
    if (last == lines.end()) continue;
    // last advances only past accepted lines. With the end at 0x120 and lines following at 0x122,
    // 0x123 and 0x130, the gaps 2 and 1 pass and 13 stops the walk, so the end becomes 0x123; a
    // repeated address also stops it, since the next address must be strictly higher.
    for (auto next = std::next(last); next != lines.end(); last = next++) {
      const bool adjacent =
          next->second > last->second && static_cast<uint32_t>(next->second - last->second) <= kMaxInstructionLength;
      if (!adjacent || isStart(next->second)) break;
    }
    function.end = last->second;
  }
}

void ProgramBuilder::CollectSourceFiles() {
  for (const LineEntry& entry : program_.lines_) {
    const Function* function = program_.FunctionAt(entry.address);
    // With no function at the address, the line goes to the module named by the file's stem; a
    // module matching neither name gets no file.
    const std::string moduleName = function ? function->module : FileStem(entry.file);
    for (Module& module : program_.modules_) {
      if (module.name != moduleName) continue;
      if (std::find(module.sourceFiles.begin(), module.sourceFiles.end(), entry.file) == module.sourceFiles.end()) {
        module.sourceFiles.push_back(entry.file);
      }
    }
  }
}

Program ProgramBuilder::Finish(Diagnostics& diagnostics) {
  // Binding must come before the function sort, which would invalidate the indices in byKey_, and
  // ends must be bound before they can be extended.
  BindAddresses(diagnostics);
  ResolveStructSizes();
  ExtendFunctionEnds();
  // Functions by address (those the linker placed nowhere last), lines by
  // address keeping file order among equal addresses.
  std::stable_sort(program_.functions_.begin(), program_.functions_.end(), [](const Function& a, const Function& b) {
    // Placed functions come before unplaced ones. value_or(0) matters only when both have a start,
    // and stable_sort keeps record order among ties.
    if (a.start.has_value() != b.start.has_value()) return a.start.has_value();
    return a.start.value_or(0) < b.start.value_or(0);
  });
  std::stable_sort(program_.lines_.begin(), program_.lines_.end(),
                   [](const LineEntry& a, const LineEntry& b) { return a.address < b.address; });
  CollectSourceFiles();
  return std::move(program_);
}

}  // namespace sdccsymbols
