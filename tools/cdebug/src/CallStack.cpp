#include "cdebug/CallStack.h"

namespace morvid::cdebug {
namespace {

constexpr uint8_t kLcallLength = 3;
constexpr uint8_t kAcallLength = 2;
constexpr unsigned kBitsPerByte = 8;

// Whether the instruction that ends just before `returnAddress` is a call of
// `callee`.
bool CallsInto(CodeView& code, uint16_t returnAddress, uint16_t callee) {
  for (const uint8_t length : {kLcallLength, kAcallLength}) {
    if (returnAddress < length) continue;
    const std::optional<core8051::Instruction> call = code.At(static_cast<uint16_t>(returnAddress - length));
    if (call && call->length == length && FlowOf(*call) == Flow::kCall && call->target == callee) return true;
  }
  return false;
}

StackFrame FrameAt(const sdccsymbols::Program& program, uint16_t pc, uint8_t returnSlot) {
  StackFrame frame;
  frame.pc = pc;
  frame.returnSlot = returnSlot;
  // A caller is where its call instruction is: the return address may
  // already start the next line, or lie past the caller's last instruction.
  const uint16_t inside = returnSlot != 0 ? static_cast<uint16_t>(pc - 1) : pc;
  frame.function = program.FunctionAt(inside);
  frame.line = program.LineAt(inside);
  return frame;
}

}  // namespace

bool Backtrace(const sdccsymbols::Program& program, RunTarget& target, CodeView& code,
               std::vector<StackFrame>* frames, std::string* why) {
  frames->clear();
  frames->push_back(FrameAt(program, target.Pc(), 0));
  uint8_t sp = 0;
  if (!target.Sp(&sp)) {
    *why = "the stack pointer cannot be read";
    return false;
  }
  if (sp <= kStackFloor) return true;
  std::vector<uint8_t> stack;
  if (!target.ReadIdata(kStackFloor, static_cast<uint32_t>(sp - kStackFloor + 1), &stack)) {
    *why = "the stack cannot be read";
    return false;
  }
  // stack[i] is idata kStackFloor + i; a return address is pushed low byte
  // first, so its high byte lies at the higher address.
  int high = sp - kStackFloor;
  while (high >= 1) {
    const sdccsymbols::Function* callee = frames->back().function;
    if (callee == nullptr || !callee->start) break;
    bool found = false;
    for (; high >= 1; --high) {
      const auto candidate = static_cast<uint16_t>((stack[high] << kBitsPerByte) | stack[high - 1]);
      if (!CallsInto(code, candidate, *callee->start)) continue;
      frames->push_back(FrameAt(program, candidate, static_cast<uint8_t>(kStackFloor + high)));
      high -= 2;
      found = true;
      break;
    }
    if (!found) break;
  }
  return true;
}

}  // namespace morvid::cdebug
