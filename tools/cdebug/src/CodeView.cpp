/*
 * Fetches code bytes for the disassembler in 256-byte pages cached in `pages_`, so each page is
 * read from the target at most once. At() gathers up to one instruction's worth of bytes through
 * Byte() and hands them to Disassemble with FunctionNamer. FlowOf classifies the decoded text for
 * the stepper and call stack.
 */
#include "cdebug/CodeView.h"

#include <string_view>

namespace morvid::cdebug {
namespace {

constexpr uint32_t kPageBytes = 256;
constexpr uint32_t kCodeEnd = 0x10000;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<core8051::CodeName> FunctionNamer::NameCode(uint16_t address) const {
  if (program_ == nullptr) return std::nullopt;
  const sdccsymbols::Function* function = program_->FunctionAt(address);
  if (function == nullptr || !function->start) return std::nullopt;
  return core8051::CodeName{function->name, static_cast<uint16_t>(address - *function->start)};
}

Flow FlowOf(const core8051::Instruction& instruction) {
  const std::string_view text = instruction.text;
  // Calls are tested before targets because LCALL and ACALL carry a target too.
  if (StartsWith(text, "LCALL") || StartsWith(text, "ACALL")) return Flow::kCall;
  if (StartsWith(text, "RET")) return Flow::kReturn;  // RET and RETI
  if (instruction.target || StartsWith(text, "JMP")) return Flow::kJump;
  return Flow::kStraight;
}

bool CodeView::Byte(uint32_t address, uint8_t* value) {
  // Keeps an instruction at the top of code from wrapping to address 0.
  if (address >= kCodeEnd) return false;
  const auto page = static_cast<uint16_t>(address / kPageBytes);
  auto found = pages_.find(page);
  if (found == pages_.end()) {
    std::vector<uint8_t> bytes;
    if (!target_.ReadCode(static_cast<uint16_t>(page * kPageBytes), kPageBytes, &bytes) || bytes.size() != kPageBytes) {
      // A failed or short read is stored as an empty page, so that page is never asked for again.
      bytes.clear();
    }
    found = pages_.emplace(page, std::move(bytes)).first;
  }
  if (found->second.empty()) return false;
  *value = found->second[address % kPageBytes];
  return true;
}

std::optional<core8051::Instruction> CodeView::At(uint16_t address) {
  uint8_t bytes[core8051::kMaxInstructionLength] = {};
  std::size_t available = 0;
  // Gathering stops at the first unreadable byte, so an instruction before an unreadable page is
  // decoded from fewer bytes.
  while (available < core8051::kMaxInstructionLength && Byte(uint32_t{address} + available, &bytes[available])) {
    ++available;
  }
  if (available == 0) return std::nullopt;
  return core8051::Disassemble(bytes, available, address, &namer_);
}

}  // namespace morvid::cdebug
