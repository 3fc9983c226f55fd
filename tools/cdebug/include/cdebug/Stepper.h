// Line stepping and leaving a function at the floor the ICE protocol sets:
// every temporary stop is the go-until run-to address (never a breakpoint of
// the user's), a stretch of a line without jumps or calls is run through to
// its end, a call stepped over runs to its return address, and only a jump
// or return (whose destination one run-to address cannot cover) is single
// stepped. Breakpoints of the user's stay armed throughout: a run that stops
// at one ends the step there, after the driver's hit counting as in a go.
#pragma once
#include <cstdint>
#include <string>

#include "cdebug/CodeView.h"
#include "cdebug/RunTarget.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

enum class StepEnd {
  kLine,         // at the start of another line (or back in a caller, for finish)
  kElsewhere,    // a breakpoint of the user's stopped a run first
  kInterrupted,  // a stop request ended it
  kLost,         // the target was lost
  kRefused,      // nothing done: see why
};

struct StepResult {
  StepEnd end = StepEnd::kLine;
  std::string why;     // kRefused: the reason
  uint32_t steps = 0;  // single instructions
  uint32_t runs = 0;   // runs to a run-to address
};

class Stepper {
 public:
  Stepper(const sdccsymbols::Program& program, RunTarget& target, CodeView& code)
      : program_(program), target_(target), code_(code) {}

  // To the start of the next line; calls run through to their return.
  StepResult Next() { return Line(false); }
  // To the start of the next line, into functions the debug file has lines for.
  StepResult Into() { return Line(true); }
  // Out of the current function, to the return address in its caller.
  StepResult Finish();

 private:
  StepResult Line(bool intoCalls);
  // Runs to `address` until the stack pointer is back at `sp` or below (a
  // recursive call passes the same return address deeper in the stack).
  bool RunToReturn(uint16_t address, uint8_t sp, StepResult* result);
  bool StepOne(StepResult* result);
  bool RunTo(uint16_t address, StepResult* result);
  // Whether the address starts a line record of a known function.
  bool IsLineStart(uint16_t address) const;
  // The addresses [first, end) of the line record that holds address.
  void LineRange(uint16_t address, uint32_t* first, uint32_t* end) const;

  const sdccsymbols::Program& program_;
  RunTarget& target_;
  CodeView& code_;
};

}  // namespace morvid::cdebug
