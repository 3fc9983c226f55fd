// What a debug file says about one linked program: modules, functions with
// their code ranges, the C line table and the variables, each with its scope,
// memory space, location and type. Built by LoadCdb; read-only afterwards.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdccsymbols/Types.h"

namespace sdccsymbols {

// A nested block of C: level 0 is file scope, 1 a function's outermost
// block, deeper levels nested braces; block numbers tell sibling blocks apart.
struct Scope {
  uint32_t level = 0;
  uint32_t block = 0;
};

enum class Visibility { kGlobal, kFile, kLocal };

struct Function {
  std::string name;
  std::string module;
  bool fileStatic = false;  // declared static: visible in its module only
  const Type* type = nullptr;  // the function type; target is the return type
  std::optional<uint16_t> start;  // address of the first instruction
  // Address of the last instruction (its return): the linker's end record,
  // extended over the epilogue instructions the optimiser moved behind it.
  std::optional<uint16_t> end;
  bool isInterrupt = false;
  uint8_t interruptNumber = 0;
  uint8_t registerBank = 0;
  int32_t stackSize = 0;  // bytes of its frame, as the compiler reports it

  bool Contains(uint16_t address) const { return start && end && *start <= address && address <= *end; }
};

struct Symbol {
  std::string name;
  Visibility visibility = Visibility::kGlobal;
  std::string module;    // the defining module (file and local symbols)
  std::string function;  // local symbols: their function
  Scope scope;
  const Type* type = nullptr;
  Space space = Space::kNone;
  std::optional<uint16_t> address;     // spaces with addresses, from the linker
  bool onStack = false;
  int32_t stackOffset = 0;             // on the stack: offset from the frame pointer
  std::vector<std::string> registers;  // kRegisters: lowest byte first ("r6", "r7")

  // A local the compiler kept nowhere (registers listed as empty).
  bool OptimisedAway() const { return space == Space::kRegisters && registers.empty(); }
};

// One C line record: the code of FILE:LINE starts at address.
struct LineEntry {
  std::string file;
  uint32_t line = 0;
  Scope scope;
  uint16_t address = 0;
};

struct SourceLine {
  std::string file;
  uint32_t line = 0;
};

struct Module {
  std::string name;
  std::vector<std::string> sourceFiles;  // the files its line records name
};

class Program {
 public:
  const std::vector<Module>& Modules() const { return modules_; }
  const std::vector<Function>& Functions() const { return functions_; }
  const std::vector<Symbol>& Symbols() const { return symbols_; }
  const std::vector<LineEntry>& Lines() const { return lines_; }  // address order
  const std::vector<StructType>& Structs() const { return structs_; }

  // The function whose range holds address, or nullptr.
  const Function* FunctionAt(uint16_t address) const;
  // A global function, or the module's static one first when module is given.
  const Function* FunctionByName(std::string_view name, std::string_view module = {}) const;

  // The line of any address inside a function: the nearest line record at or
  // before it in the same function; of several at one address, the last
  // written (the one whose code follows).
  std::optional<SourceLine> LineAt(uint16_t address) const;
  // Every address where the code of FILE:LINE starts, lowest first (the
  // first is where a breakpoint on the line goes). file matches the recorded
  // name or its last path component.
  std::vector<uint16_t> AddressesOfLine(std::string_view file, uint32_t line) const;

  // Name lookup as C sees it from inside function (may be null): its locals
  // (the innermost level first), then its module's file symbols, then globals.
  // Among a function's locals the outermost level wins (visible throughout).
  const Symbol* SymbolByName(std::string_view name, const Function* function = nullptr) const;
  // Name lookup at a code address: the locals whose block holds it, the
  // innermost first, then file symbols of its module, then globals.
  const Symbol* SymbolInScopeAt(std::string_view name, uint16_t address) const;
  // Every local and parameter of function, in file order.
  std::vector<const Symbol*> LocalsOf(const Function& function) const;
  // The locals of the function at address whose block holds it: the
  // outermost level always, a nested block's where the block's lines span it.
  std::vector<const Symbol*> LocalsInScopeAt(uint16_t address) const;

  const StructType* StructByName(std::string_view name, std::string_view module = {}) const;

 private:
  friend class ProgramBuilder;
  const Symbol* FileOrGlobalSymbol(std::string_view name, const Function* function) const;
  std::vector<Module> modules_;
  std::vector<Function> functions_;
  std::vector<Symbol> symbols_;
  std::vector<LineEntry> lines_;
  std::vector<StructType> structs_;
  std::deque<Type> types_;  // owns every Type; a deque keeps their addresses
};

}  // namespace sdccsymbols
