// Collects the records of a debug file as they are read and ties them
// together at the end: linker addresses to the symbols and functions they
// name, struct sizes to the types that use them.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RecordText.h"
#include "sdccsymbols/CdbReader.h"
#include "sdccsymbols/Program.h"

namespace sdccsymbols {

// Where a symbol or function record says it lives.
struct Placement {
  Space space = Space::kNone;
  bool onStack = false;
  int32_t stackOffset = 0;
  std::vector<std::string> registers;
};

struct FunctionAttributes {
  bool isInterrupt = false;
  uint8_t interruptNumber = 0;
  uint8_t registerBank = 0;
  int32_t stackSize = 0;
};

class ProgramBuilder {
 public:
  std::deque<Type>& Arena() { return program_.types_; }
  const std::string& CurrentModule() const { return module_; }

  void BeginModule(std::string name);
  void AddFunction(const ScopedName& scoped, const Type* type, const FunctionAttributes& attributes);
  void AddSymbol(const ScopedName& scoped, const Type* type, Placement placement);
  void AddStruct(std::string module, std::string name, std::vector<Member> members);
  void AddLine(std::string file, uint32_t line, Scope scope, uint16_t address);
  // An assembler line record: line of module's assembler file holds the
  // instruction at address.
  void AddAsmLine(std::string_view module, uint32_t line, uint16_t address);
  // A linker address record: the start (or, with end, the last instruction)
  // of what scoped names. Bound when the whole file is read.
  void AddAddress(const ScopedName& scoped, uint16_t address, bool end, std::size_t lineNumber);

  bool AnythingUsable() const { return usable_ > 0; }
  Program Finish(Diagnostics& diagnostics);

 private:
  struct PendingAddress {
    std::string key;
    uint16_t address;
    bool end;
    std::size_t lineNumber;
  };
  enum class Target { kFunction, kSymbol };
  struct Binding {
    Target target;
    std::size_t index;
  };

  static std::string KeyOf(const ScopedName& scoped);
  void BindAddresses(Diagnostics& diagnostics);
  void ResolveStructSizes();
  void ExtendFunctionEnds();
  void CollectSourceFiles();

  Program program_;
  std::string module_;
  std::map<std::string, Binding> byKey_;
  std::vector<PendingAddress> pending_;
  // module: (line, address); found by a view of the record's text
  std::map<std::string, std::vector<std::pair<uint32_t, uint16_t>>, std::less<>> asmLines_;
  std::size_t usable_ = 0;
};

// Why a record was skipped: lead, text and detail joined. The pieces are
// views (of the record or of constant text) and become a message only when
// the message is kept: a file may skip thousands of records, and only the
// first few are described.
struct SkipReason {
  SkipReason(const char* what) : text(what) {}  // NOLINT(google-explicit-constructor): a plain reason
  SkipReason(std::string_view what, std::string_view about) : text(what), detail(about) {}
  SkipReason(std::string_view first, std::string_view what, std::string_view about)
      : lead(first), text(what), detail(about) {}
  std::string_view lead;
  std::string_view text;
  std::string_view detail;
};

// Records a skipped record: counted always, described for the first few.
void NoteSkipped(Diagnostics& diagnostics, std::size_t lineNumber, const SkipReason& reason);

}  // namespace sdccsymbols
