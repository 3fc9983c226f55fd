/*
 * Answers lookups by address, source line and name over the vectors that ProgramBuilder fills.
 * Every lookup is a linear scan except LineAt, which binary-searches lines_ and relies on its
 * address order. Symbol lookups end in FileOrGlobalSymbol, and the scope-aware ones build on
 * FunctionAt and LocalsOf.
 */
#include "sdccsymbols/Program.h"

#include <algorithm>

namespace sdccsymbols {

namespace {

std::string_view LastComponent(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "main.c" names "src/main.c" as recorded; a path names only itself.
bool SameFile(std::string_view recorded, std::string_view asked) {
  // Asked "main.c" matches recorded "src/main.c", while asked "lib/main.c" matches only itself.
  if (recorded == asked) return true;
  return LastComponent(asked) == asked && LastComponent(recorded) == asked;
}

bool IsLocalOf(const Symbol& symbol, const Function& function) {
  // The module is compared too, which keeps apart the locals of same-named static functions.
  return symbol.visibility == Visibility::kLocal && symbol.function == function.name &&
         symbol.module == function.module;
}

}  // namespace

const Function* Program::FunctionAt(uint16_t address) const {
  for (const Function& function : functions_) {
    if (function.Contains(address)) return &function;
  }
  return nullptr;
}

const Function* Program::FunctionByName(std::string_view name, std::string_view module) const {
  const Function* global = nullptr;
  for (const Function& function : functions_) {
    if (function.name != name) continue;
    // A static of the given module wins at once; otherwise the first global is kept. With a module
    // given and no global, statics of other modules are not returned.
    if (function.fileStatic && function.module == module) return &function;
    if (!function.fileStatic && global == nullptr) global = &function;
  }
  if (global != nullptr || !module.empty()) return global;
  // Without a module, a static function is found when its name is unique.
  const Function* onlyStatic = nullptr;
  for (const Function& function : functions_) {
    if (function.name != name) continue;
    // Two functions of the name make the lookup without a module ambiguous.
    if (onlyStatic != nullptr) return nullptr;
    onlyStatic = &function;
  }
  return onlyStatic;
}

std::optional<SourceLine> Program::LineAt(uint16_t address) const {
  const Function* function = FunctionAt(address);
  if (function == nullptr) return std::nullopt;
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), address,
                                      [](uint16_t value, const LineEntry& entry) { return value < entry.address; });
  if (after == lines_.begin()) return std::nullopt;
  const LineEntry& entry = *std::prev(after);
  // A record before the function's start belongs to other code.
  if (entry.address < *function->start) return std::nullopt;
  return SourceLine{entry.file, entry.line};
}

std::vector<uint16_t> Program::AddressesOfLine(std::string_view file, uint32_t line) const {
  std::vector<uint16_t> addresses;
  for (const LineEntry& entry : lines_) {
    if (entry.line == line && SameFile(entry.file, file)) addresses.push_back(entry.address);
  }
  // unique drops only neighbours, which is enough since the addresses come in ascending order.
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

std::vector<const Symbol*> Program::LocalsOf(const Function& function) const {
  std::vector<const Symbol*> locals;
  for (const Symbol& symbol : symbols_) {
    if (IsLocalOf(symbol, function)) locals.push_back(&symbol);
  }
  return locals;
}

std::vector<const Symbol*> Program::LocalsInScopeAt(uint16_t address) const {
  std::vector<const Symbol*> visible;
  const Function* function = FunctionAt(address);
  if (function == nullptr) return visible;
  // The function's line records in address order; a nested block spans from
  // its first line's code to where the line after its last one starts.
  std::vector<const LineEntry*> lines;
  for (const LineEntry& entry : lines_) {
    if (function->Contains(entry.address)) lines.push_back(&entry);
  }
  const auto blockHolds = [&](const Scope& scope) {
    size_t first = lines.size();
    size_t last = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i]->scope.block != scope.block || lines[i]->scope.level != scope.level) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first == lines.size()) return false;
    // The span ends where the function's next record starts, or one past the function's end;
    // uint32_t keeps 0xFFFF + 1 from wrapping. Block records at 0x110 and 0x118 followed by one at
    // 0x120 span 0x110..0x11F.
    const uint32_t spanEnd = last + 1 < lines.size() ? lines[last + 1]->address : *function->end + 1u;
    return lines[first]->address <= address && address < spanEnd;
  };
  for (const Symbol* symbol : LocalsOf(*function)) {
    // Locals at level 1 or below count as visible throughout the function.
    if (symbol->scope.level <= 1 || blockHolds(symbol->scope)) visible.push_back(symbol);
  }
  return visible;
}

const Symbol* Program::FileOrGlobalSymbol(std::string_view name, const Function* function) const {
  const Symbol* global = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (symbol.name != name) continue;
    // With no function, file symbols are never found.
    if (symbol.visibility == Visibility::kFile && function != nullptr && symbol.module == function->module) {
      return &symbol;
    }
    if (symbol.visibility == Visibility::kGlobal && global == nullptr) global = &symbol;
  }
  return global;
}

const Symbol* Program::SymbolByName(std::string_view name, const Function* function) const {
  if (function != nullptr) {
    const Symbol* outermost = nullptr;
    for (const Symbol* local : LocalsOf(*function)) {
      // The lowest level wins, and ties keep file order.
      if (local->name == name && (outermost == nullptr || local->scope.level < outermost->scope.level)) {
        outermost = local;
      }
    }
    if (outermost != nullptr) return outermost;
  }
  return FileOrGlobalSymbol(name, function);
}

const Symbol* Program::SymbolInScopeAt(std::string_view name, uint16_t address) const {
  const Symbol* innermost = nullptr;
  for (const Symbol* local : LocalsInScopeAt(address)) {
    // Here the highest level wins. Without a matching local, the fallback uses FunctionAt, which
    // may be null.
    if (local->name == name && (innermost == nullptr || local->scope.level > innermost->scope.level)) {
      innermost = local;
    }
  }
  return innermost != nullptr ? innermost : FileOrGlobalSymbol(name, FunctionAt(address));
}

const StructType* Program::StructByName(std::string_view name, std::string_view module) const {
  const StructType* any = nullptr;
  for (const StructType& type : structs_) {
    if (type.name != name) continue;
    // An exact module match wins; otherwise the first struct of the name in any module is
    // returned.
    if (type.module == module) return &type;
    if (any == nullptr) any = &type;
  }
  return any;
}

}  // namespace sdccsymbols
