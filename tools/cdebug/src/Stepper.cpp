/*
 * Implements C-level stepping on top of single instruction steps and run-to-address on the target.
 * Line keeps stepping within the address range of the current source line, which LineRange derives
 * from the program's line table, until the PC reaches the start of a different line or leaves code
 * that has lines. A call is either entered as far as the callee's first line or run over with
 * RunToReturn, and a run of three or more straight instructions is covered by one RunTo. Finish
 * uses Backtrace to find the caller and runs to its return address. Each step and run is counted
 * in the StepResult, and a failure sets its end.
 */
#include "cdebug/Stepper.h"

#include <vector>

#include "cdebug/CallStack.h"
#include "cdebug/CodeLocation.h"

namespace morvid::cdebug {
namespace {

// A straight stretch this long or longer is run through with one run-to
// address; a shorter one costs fewer ICE commands single stepped.
constexpr uint32_t kRunAtLeast = 3;

// Both lines must be known; an unknown line never matches, not even another unknown one.
bool SameLine(const std::optional<sdccsymbols::SourceLine>& a, const std::optional<sdccsymbols::SourceLine>& b) {
  return a && b && a->line == b->line && a->file == b->file;
}

}  // namespace

bool Stepper::IsLineStart(uint16_t address) const {
  if (program_.FunctionAt(address) == nullptr) return false;
  for (const sdccsymbols::LineEntry& entry : program_.Lines()) {
    if (entry.address == address) return true;
    // The early break relies on Lines() being ordered by address.
    if (entry.address > address) break;
  }
  return false;
}

// Sets [first, end) to the line holding address: first is the last line entry at or below it and
// end the next entry above it, both limited to address's function. With entries at 0x100, 0x106
// and 0x10C, address 0x108 gives 0x106..0x10C; past the last entry, end is the function's end plus
// one.
void Stepper::LineRange(uint16_t address, uint32_t* first, uint32_t* end) const {
  const sdccsymbols::Function* function = program_.FunctionAt(address);
  *first = function != nullptr ? function->start.value_or(address) : address;
  *end = function != nullptr && function->end ? uint32_t{*function->end} + 1 : uint32_t{address} + 1;
  for (const sdccsymbols::LineEntry& entry : program_.Lines()) {
    if (function == nullptr || !function->Contains(entry.address)) continue;
    if (entry.address <= address) {
      *first = entry.address;
    } else {
      *end = entry.address;
      break;
    }
  }
}

bool Stepper::StepOne(StepResult* result) {
  // The step is counted even when the target fails it; the result's end then records a lost link
  // or an interrupt.
  ++result->steps;
  if (!target_.StepOne()) {
    result->end = StepEnd::kLost;
    return false;
  }
  if (target_.Interrupted()) {
    result->end = StepEnd::kInterrupted;
    return false;
  }
  return true;
}

bool Stepper::RunTo(uint16_t address, StepResult* result) {
  ++result->runs;
  if (!target_.RunTo(address)) {
    result->end = StepEnd::kLost;
    return false;
  }
  if (target_.Interrupted()) {
    result->end = StepEnd::kInterrupted;
    return false;
  }
  // A run that stops somewhere else, for instance at a breakpoint, ends the step as kElsewhere.
  if (target_.Pc() != address) {
    result->end = StepEnd::kElsewhere;
    return false;
  }
  return true;
}

// A deeper recursive call can reach the same return address first; running again until SP is at or
// below the value taken before the call skips those hits.
bool Stepper::RunToReturn(uint16_t address, uint8_t sp, StepResult* result) {
  for (;;) {
    if (!RunTo(address, result)) return false;
    uint8_t now = 0;
    if (!target_.Sp(&now)) {
      result->end = StepEnd::kLost;
      return false;
    }
    if (now <= sp) return true;
  }
}

StepResult Stepper::Line(bool intoCalls) {
  StepResult result;
  const uint16_t startPc = target_.Pc();
  const sdccsymbols::Function* startFunction = program_.FunctionAt(startPc);
  const std::optional<sdccsymbols::SourceLine> startLine = program_.LineAt(startPc);
  if (startFunction == nullptr || !startLine) {
    result.end = StepEnd::kRefused;
    result.why = "no C line at the PC (step runs single instructions)";
    return result;
  }
  uint32_t first = 0, end = 0;
  LineRange(startPc, &first, &end);
  for (;;) {
    const uint16_t pc = target_.Pc();
    if (pc < first || pc >= end) {
      const sdccsymbols::Function* function = program_.FunctionAt(pc);
      if (function == nullptr) return result;  // code without lines: nothing to step through
      // Landing on the start of another line ends the step, while reaching another entry of the
      // same line, as a loop may, keeps stepping.
      if (IsLineStart(pc) && (function != startFunction || !SameLine(program_.LineAt(pc), startLine))) return result;
      LineRange(pc, &first, &end);  // inside a line (back in a caller): on to its end
    }
    const std::optional<core8051::Instruction> instruction = code_.At(pc);
    if (!instruction) {
      result.end = StepEnd::kRefused;
      result.why = "the code at the PC cannot be read";
      return result;
    }
    const Flow flow = FlowOf(*instruction);
    if (flow == Flow::kCall) {
      const sdccsymbols::Function* callee =
          instruction->target ? program_.FunctionAt(*instruction->target) : nullptr;
      if (intoCalls && callee != nullptr && program_.LineAt(*instruction->target)) {
        // Into the callee and past its entry code, to its first line.
        if (!StepOne(&result)) return result;
        const uint16_t body = FunctionBreakAddress(program_, *callee);
        // If this run fails, result.end already says why, so its return value is not needed.
        if (body != target_.Pc()) RunTo(body, &result);
        return result;
      }
      uint8_t sp = 0;
      if (!target_.Sp(&sp)) {
        result.end = StepEnd::kLost;
        return result;
      }
      // The return address is the instruction right after the call.
      if (!RunToReturn(static_cast<uint16_t>(pc + instruction->length), sp, &result)) return result;
      continue;
    }
    if (flow != Flow::kStraight) {
      if (!StepOne(&result)) return result;
      continue;
    }
    // The straight stretch from pc to the line's end or its next jump or call.
    uint32_t stop = pc;
    uint32_t count = 0;
    // Counts straight instructions up to the line's end; count stays 0 when the first one cannot
    // be decoded, which leads to a single step.
    while (stop < end) {
      const std::optional<core8051::Instruction> next = code_.At(static_cast<uint16_t>(stop));
      if (!next || FlowOf(*next) != Flow::kStraight) break;
      stop += next->length;
      ++count;
    }
    // A stop above 0xFFFF would wrap when cast, so such a stretch is single stepped instead.
    if (count >= kRunAtLeast && stop <= 0xFFFF) {
      if (!RunTo(static_cast<uint16_t>(stop), &result)) return result;
    } else if (!StepOne(&result)) {
      return result;
    }
  }
}

StepResult Stepper::Finish() {
  StepResult result;
  std::vector<StackFrame> frames;
  if (!Backtrace(program_, target_, code_, &frames, &result.why)) {
    result.end = StepEnd::kRefused;
    return result;
  }
  // Fewer than two frames means there is no caller to return to.
  if (frames.size() < 2) {
    result.end = StepEnd::kRefused;
    result.why = frames.front().function == nullptr
                     ? "no function holds the PC"
                     : "no return address into a caller of " + frames.front().function->name + " on the stack";
    return result;
  }
  const StackFrame& caller = frames[1];
  // After the return the stack pointer is one below the return address.
  RunToReturn(caller.pc, static_cast<uint8_t>(caller.returnSlot - 2), &result);
  return result;
}

}  // namespace morvid::cdebug
