// The program's code as instructions: bytes read from the target a page at a
// time and kept (code does not change while debugging), decoded by the
// core's disassembler with function names for jump and call targets.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "cdebug/RunTarget.h"
#include "core8051/disassembler.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

// Names code addresses after the function that holds them.
class FunctionNamer : public core8051::SymbolNamer {
 public:
  explicit FunctionNamer(const sdccsymbols::Program* program) : program_(program) {}
  std::optional<core8051::CodeName> NameCode(uint16_t address) const override;

 private:
  const sdccsymbols::Program* program_;
};

// How an instruction leaves: on to the next one, into a call, back to a
// caller, or by a jump (conditional or not, to one place or computed).
enum class Flow { kStraight, kCall, kReturn, kJump };
Flow FlowOf(const core8051::Instruction& instruction);

class CodeView {
 public:
  CodeView(RunTarget& target, const sdccsymbols::Program* program) : target_(target), namer_(program) {}
  // The instruction at `address`; empty when its bytes cannot be read.
  std::optional<core8051::Instruction> At(uint16_t address);

 private:
  bool Byte(uint32_t address, uint8_t* value);

  RunTarget& target_;
  FunctionNamer namer_;
  std::map<uint16_t, std::vector<uint8_t>> pages_;  // by page number; empty: unreadable
};

}  // namespace morvid::cdebug
