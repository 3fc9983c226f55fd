// Values of C expressions at a stop of the target, from the debug file's
// symbols and the target's memory: shown by type, written back with the
// type's size and byte order in the variable's own space, and tested as
// breakpoint conditions. Every call reads memory afresh through one
// MemorySnapshot, so a call costs one read per memory window it touches and
// never shows bytes of an earlier stop. What the link cannot reach is
// reported with its reason, never shown as a value.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdebug/TargetMemory.h"
#include "cdebug/ValueFormat.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

// The bytes an expression occupies, for a dump of them.
struct Storage {
  uint8_t space = 0;
  uint16_t address = 0;
  uint32_t size = 0;
};

class Evaluator {
 public:
  // `program` may be null (no symbols): raw addresses and literals still work.
  // The program must stay loaded and belong to the code in the target.
  Evaluator(const sdccsymbols::Program* program, TargetMemory& memory) : program_(program), memory_(memory) {}

  // The value, or failed with the reason (a bad expression, an unknown
  // name, bytes the link does not reach).
  Shown Evaluate(std::string_view expression, const Frame& frame, Format format = Format::kNatural);
  // The locals in scope where the target stopped (registers, overlay or
  // stack), each failed with its reason when it cannot be read.
  std::vector<Shown> Locals(const Frame& frame, Format format = Format::kNatural);
  // Writes `value` (an expression) into `lvalue`; false with the reason.
  bool Assign(std::string_view lvalue, std::string_view value, const Frame& frame, std::string* error);
  // Whether the expression is not zero; nullopt with the reason when it
  // cannot be evaluated.
  std::optional<bool> Condition(std::string_view expression, const Frame& frame, std::string* error);
  // Where the expression's bytes are: one range of one space.
  std::optional<Storage> StorageOf(std::string_view expression, const Frame& frame, std::string* error);

  // Array elements shown at most; the rest are counted as omitted.
  void SetElementLimit(uint32_t limit) { elementLimit_ = limit; }
  // Reads the last call sent through the TargetMemory.
  uint32_t LastReads() const { return lastReads_; }

 private:
  friend class Evaluation;
  const sdccsymbols::Program* program_;
  TargetMemory& memory_;
  std::deque<sdccsymbols::Type> madeTypes_;  // types of literals, comparisons and addresses
  std::optional<uint8_t> framePointerAddress_;  // found once in a reentrant function's prologue
  uint32_t elementLimit_ = 16;
  uint32_t lastReads_ = 0;
};

}  // namespace morvid::cdebug
