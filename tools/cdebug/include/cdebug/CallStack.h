// The calls that led to the PC, as far as the 8051 stack shows them. The
// stack holds return addresses among saved registers and locals; a byte pair
// counts as the return address into a caller only when the instruction before
// it is an LCALL or ACALL whose target is the start of the function below.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdebug/CodeView.h"
#include "cdebug/RunTarget.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

// The lowest stack byte searched: register bank 0 lies below.
constexpr uint8_t kStackFloor = 0x08;

struct StackFrame {
  uint16_t pc = 0;                                   // the current PC, or the return address into this caller
  const sdccsymbols::Function* function = nullptr;   // null when no function holds pc
  std::optional<sdccsymbols::SourceLine> line;
  // Callers: idata address of the return address's high byte; the stack
  // pointer is one below its low byte once the call has returned.
  uint8_t returnSlot = 0;
};

// Frame 0 is the current function; each further frame its caller. False with
// *why when the stack cannot be read (frame 0 is still given).
bool Backtrace(const sdccsymbols::Program& program, RunTarget& target, CodeView& code,
               std::vector<StackFrame>* frames, std::string* why);

}  // namespace morvid::cdebug
