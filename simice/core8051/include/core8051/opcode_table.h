// The MCS-51 instruction list: for every opcode its mnemonic with operand
// placeholders, length in bytes, machine cycles and handler. The core takes
// instruction lengths and cycle counts from here and nowhere else, and the
// disassembler its mnemonics, operand kinds and lengths.
#pragma once

#include <array>
#include <cstdint>

namespace morvid::core8051 {

class Cpu8051;

// Executes one instruction. op is the opcode, b1 and b2 the two code bytes
// after it (whether the instruction uses them or not); the PC already points
// past the instruction when the handler runs.
using OpcodeHandler = void (*)(Cpu8051& cpu, std::uint8_t op, std::uint8_t b1, std::uint8_t b2);

struct OpcodeInfo {
  const char* mnemonic;
  std::uint8_t length;
  std::uint8_t cycles;
  OpcodeHandler handler;
};

extern const std::array<OpcodeInfo, 256> kOpcodeTable;

}  // namespace morvid::core8051
