// What line stepping and the call stack need of a stopped target: its PC and
// stack pointer, internal RAM and code, one instruction at a time, and a run
// to one address (the go-until run-to address, so that no breakpoint of the
// user's is taken for it).
#pragma once
#include <cstdint>
#include <vector>

namespace morvid::cdebug {

class RunTarget {
 public:
  virtual ~RunTarget() = default;
  virtual uint16_t Pc() = 0;
  // False when the stack pointer cannot be read.
  virtual bool Sp(uint8_t* sp) = 0;
  virtual bool ReadIdata(uint8_t address, uint32_t count, std::vector<uint8_t>* bytes) = 0;
  // False when the range is outside the code the target reaches.
  virtual bool ReadCode(uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) = 0;
  // One instruction; false when the target was lost.
  virtual bool StepOne() = 0;
  // Runs until `address`, or earlier to a breakpoint of the user's or a stop
  // request; false when the target was lost.
  virtual bool RunTo(uint16_t address) = 0;
  // A stop request (Ctrl+C) ended the last run or step.
  virtual bool Interrupted() const = 0;
};

}  // namespace morvid::cdebug
